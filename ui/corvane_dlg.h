#pragma once
// The main window: shows whether ads are blocked and offers the one toggle
// button that blocks or unblocks them, over a shaded background. While it is
// open it follows the hosts file: a timer compares the file's last-write time
// and size, and reads it again only when they changed. Its waits for the file
// (another run's lock, another program holding the file) go on handling its
// messages, so it keeps painting and answering; it has no thread of its own.
// One class, defined across ui/corvane_dlg*.cpp by concern: each section
// below names its file.

#include <string>

#include "controls/drawing/packed_dib.h"
#include "controls/widgets/shade_button.h"
#include "controls/widgets/static_hyperlink.h"
#include "controls/widgets/stretched_picture.h"
#include "durable/wait.h"
#include "engine/block_command.h"
#include "engine/hosts_file.h"
#include "engine/pause.h"
#include "resolver/hosts_path.h"
#include "settings/choice_store.h"
#include "winlib/afx.h"

struct StateLook;

class CCorvaneDlg : public CDialog, private BlockCommandView, private hostfs::Waiter {
 public:
  // The start and the second start's search are the frame's (ui/corvane_dlg.cpp),
  // the toggle command is with the commands, the rest with the live status.
  CCorvaneDlg();
  ~CCorvaneDlg() override;

  // The block section in this dialog's hosts file.
  bool AddDnsToFile();
  bool CheckDNSInFile();
  bool RemoveDNSFromFile();

  // The toggle command: blocks or unblocks as the toggle button's caption says.
  void OnBlockGoogleAd();

  // Labels, toggle caption, icons and tool tips for the blocked (true) or unblocked state.
  void ShowBlockStatus(bool bBlocked) override;
  // The state word "UNKNOWN" in grey, the reason in the status tool tip, and
  // the toggle offering a block: for a hosts file that cannot be read.
  void ShowUnknownStatus(const std::string& reason);
  // Shows what the hosts file holds now.
  void RefreshBlockStatus();

  // How often the window looks whether the hosts file changed.
  static constexpr UINT kStatusCheckMilliseconds = 500;

  // The main window another start of the program left open, on this desktop,
  // brought to the front (restored, its open box on top), within `waitMs`
  // while that start is still making it. False when there is none.
  static bool ShowRunningWindow(DWORD waitMs);
  // Marks this window as the one a second start looks for.
  static constexpr char kMainWindowProperty[] = "Nimbrel.MainWindow";

 protected:
  // ---- The frame (ui/corvane_dlg.cpp): the controls, the start, and the one
  // place where window messages become member calls.
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wp, LPARAM lp) override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  // While a change runs, the window takes no command but a close, which waits
  // for the change's end: the About box's and the menus' modal loops, the
  // help page's and the links' COM calls and message boxes would hold the
  // change up, and a second change waits for the first anyway.
  bool RefusedDuringFileWork(UINT msg, WPARAM wp) const;

  // ---- The look (ui/corvane_dlg_look.cpp): painting, fonts, the shaded
  // buttons and links, the layout and the monitor's DPI.
  // The links, fonts, buttons and header at the window's DPI, at the start.
  void DressControls();
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  HCURSOR OnQueryDragIcon() override;
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;
  void ResizeControls(int cx);
  void ConfigureLinks();
  void ApplyFonts();  // the label and link fonts, made for m_dpi
  void OnDpiChanged(int dpi, const RECT& suggested);

  // ---- The live status (ui/corvane_dlg_status.cpp): the hosts file watched,
  // read, and its state shown.
  // Where the hosts file is; the system's unless a test points elsewhere.
  virtual void FindHostsFile(char (&szPath)[kHostsPathSize]);
  // Reads the block status of the hosts file; tests count the reads.
  virtual BlockStatus ReadStatus(Reason* whyNot);
  // Where the choices and the administrator's policy are kept: the registry,
  // unless a test keeps them elsewhere.
  virtual ChoiceStore& Choices() { return m_registryChoices; }
  // Where a pause's end is arranged: the Task Scheduler's task.
  virtual PauseScheduler& Pauses() { return m_taskPauses; }
  // Reads whether a policy keeps ads blocked on this computer (the toggle then
  // cannot unblock, and says why) and the pause the file is in, if any.
  void ReadPolicyAndPause();
  // Disables the toggle where it would unblock what a policy keeps blocked,
  // with the policy's tool tip over it; enables it otherwise (unless a change runs).
  void ShowPolicyOnToggle();
  // Puts the policy's tool over the toggle where it stands now (after a move or a resize).
  void PlacePolicyTip();
  void OnStatusTimer();
  // Shows a status read's outcome; repaints only what differs from what is shown.
  void ShowReadStatus(BlockStatus status, const std::string& reason);
  void ShowLook(const StateLook& look, const char* statusToolTip);

  // ---- Commands and menus (ui/corvane_dlg_commands.cpp): the toggle's
  // outcome, the system menu, the toggle's context menu, the pause items,
  // the sites dialog, the links and the buttons beside the toggle.
  // The About item and the window's commands (ui/window_menu.h) in the system menu.
  void AddSystemMenuItems();
  void OnSysCommand(UINT id, LPARAM lp) override;
  // The toggle's context menu (ui/window_menu.h) for a WM_CONTEXTMENU from
  // `wnd`; false when the message is not about the toggle.
  bool OnContextMenu(HWND wnd, LPARAM lp);
  // A command of the window's menus (kWindowCommands).
  void RunWindowCommand(UINT command);
  void OnSitesCommand();
  void OnPauseCommand(long seconds);
  // A pause can be asked for: the file is blocked and no policy keeps it so.
  bool PauseAllowed() const;
  LRESULT OnLinkClicked(WPARAM wp, LPARAM lp);
  void OnHelpButton();
  void OnCloseButton();
  void OnUnblockButton();  // the hidden unblock button (command 3): handled, and does nothing
  // The outcome of the toggle command, in a message box owned by this dialog.
  void ShowMessage(const char* text, MessageIcon icon) override;
  // From the string table.
  std::string WordFailure(const Reason& reason) override;

  // ---- File work (ui/corvane_dlg_file_work.cpp): the reads and changes of the
  // hosts file while the window keeps answering, and a close that waits for them.
  // The file layer's waits while this window reads or changes the hosts file:
  // they handle the thread's messages until the wait ends.
  unsigned long Wait(void* object, unsigned long milliseconds) override;
  // The toggle disabled and the wait cursor, while a change runs or a read waits.
  void BeginBusyLook();
  void EndBusyLook();
  BOOL OnSetCursor(HWND wnd, UINT hitTest, UINT message) override;
  void OnCancel() override;
  // Windows Installer's Restart Manager (ENDSESSION_CLOSEAPP), or the end of
  // the session, asks the program to close: its boxes close unanswered, a
  // change in progress finishes, then the window closes.
  void OnEndSession();
  // Marks a read or a change of the hosts file, with this window's waits in
  // place of the plain ones. Commands that arrive meanwhile are refused
  // (RefusedDuringFileWork), timer ticks wait for another time, and a close
  // asked for meanwhile is done once the work ends.
  class FileWork {
   public:
    explicit FileWork(CCorvaneDlg& dialog);
    ~FileWork();
    FileWork(const FileWork&) = delete;
    FileWork& operator=(const FileWork&) = delete;

   private:
    CCorvaneDlg& m_dialog;
    hostfs::ScopedWaiter m_waiter;
  };

  // ---- What the window holds: its controls, then the state each concern keeps.
  CStaticHyperLink m_lnkHelp;
  CStaticHyperLink m_lnkAbout;
  CxShadeButton m_btnBlock;
  CStaticHyperLink m_lnkNewVersion;
  CxShadeButton m_btnClose;
  CStretchedPicture m_stcHeader;
  CxShadeButton m_btnHelp;
  CxShadeButton m_btnStatus;
  CStatic m_stcStatusTitle;
  CStatic m_stcBlocked;
  CxShadeButton m_btnUnblock;
  CStatic m_stcUnblocked;
  CStatic m_stcUnknown;
  CStaticHyperLink m_lnkTools;

  // Over the toggle while a policy keeps it disabled: a disabled control
  // gets no mouse messages, so the dialog holds this tool.
  CToolTipCtrl m_policyTip;
  static constexpr UINT_PTR kPolicyToolId = 1;
  static constexpr char kKeptBlockedToolTip[] = "An administrator keeps ads blocked on this computer.";
  bool m_bKeptBlocked = false;  // as the policy said at the last read of the file
  PendingPause m_pause;         // as stored at the last read of the file
  RegistryChoiceStore m_registryChoices;
  TaskSchedulerPauses m_taskPauses;

  CFont m_fontStatusTitle;
  CFont m_fontStatus;
  CFont m_fontLink;
  CFont m_fontLinkBold;
  HICON m_hIcon;  // shared by the system (LoadIcon): never destroyed
  char m_szHostsFile[kHostsPathSize] = {};
  CPackedDib m_Background;
  int m_dpi = 96;  // the window's; what the dialog sizes in pixels follows it
  int m_nHeaderWidth = 0;
  int m_nHeaderHeight = 0;
  bool m_bInitialized = false;
  bool m_bResizing = false;

  // What the window shows, and the hosts file's stamp when it was last read.
  enum class Shown { Nothing, Unblocked, Blocked, Unknown };
  Shown m_shown = Shown::Nothing;
  std::string m_unknownReason;
  // Where the hosts file is, worded for the status tool tip; empty for the usual place.
  std::string m_locationNote;
  struct FileStamp {
    DWORD error = 0;  // of GetFileAttributesExA, 0 when it answered
    FILETIME lastWrite = {};
    DWORD sizeHigh = 0, sizeLow = 0;
    bool operator==(const FileStamp& other) const;
  };
  static FileStamp StampOf(const char* path);
  FileStamp m_stamp;

  bool m_bFileWork = false;  // a read or a change of the hosts file runs
  bool m_bBusyLook = false;
  bool m_bCloseAfterFileWork = false;
  bool m_bEndingSession = false;  // nobody is left to answer a message box
};
