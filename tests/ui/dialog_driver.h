#pragma once
// Helpers that drive the program's modal dialogs from inside a test: a script
// of steps run from a thread timer while the dialog's modal loop runs, a
// catcher that reads and answers message boxes, and a hosts file of the
// test's own. Pixels come from tests/support/pixels.h, recorded pages from
// tests/support/recorded_launches.h.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/memory_choice_store.h"
#include "tests/support/pixels.h"
#include "tests/support/recorded_launches.h"
#include "tests/support/test_files.h"
#include "ui/corvane_dlg.h"
#include "winlib/afx.h"

// Runs dialog.DoModal() and, once the dialog shows, one step per timer tick
// (none while a dialog opened over it waits to be shown).
// A tick comes only when the modal loop has nothing else to do, so a message
// a step posts has been handled (and the windows repainted) before the next
// step runs. Steps may run inside a nested modal loop (the About box) that an
// earlier step's posted message started. After the last step the dialog is
// cancelled if it is still open; a script that hangs fails after 20 s.
INT_PTR RunModalScript(CDialog& dialog, std::vector<std::function<void()>> steps);

// Reads every message box that opens on this thread while it lives and
// answers it with OK.
class MessageBoxCatcher {
 public:
  struct Box {
    std::string title;
    std::string text;
    HICON icon;
    HWND owner;
  };
  MessageBoxCatcher();
  ~MessageBoxCatcher();
  MessageBoxCatcher(const MessageBoxCatcher&) = delete;
  MessageBoxCatcher& operator=(const MessageBoxCatcher&) = delete;

  std::vector<Box> boxes;
};

// Handles this thread's messages (the dialog's timers among them) until
// done() answers true or timeoutMs passed; answers done(). For a step that
// waits for the dialog to notice something.
bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs);

// The window titled `title` on top of `owner` once the modal loop that runs
// it has shown it, within 3 s; else null.
HWND WaitForShownPopup(HWND owner, const char* title);

// A click on a link label, posted so that it runs in the modal loop.
void PostClick(HWND control);
// A key press posted to the focused window, handled by the modal loop's dialog keys.
void PostKey(UINT key);

// A hosts file in a fresh folder of its own, removed (read-only or not) with the object.
class TempHostsFile {
 public:
  TempHostsFile() = default;
  // A read-only file would keep its folder from being removed.
  ~TempHostsFile() { ::SetFileAttributesA(m_path.c_str(), FILE_ATTRIBUTE_NORMAL); }
  TempHostsFile(const TempHostsFile&) = delete;
  TempHostsFile& operator=(const TempHostsFile&) = delete;

  const std::string& path() const { return m_path; }
  void Write(const std::string& content) const { testing_files::WriteBytes(m_path, content); }
  std::string Read() const { return testing_files::ReadBytes(m_path); }
  bool Exists() const { return ::GetFileAttributesA(m_path.c_str()) != INVALID_FILE_ATTRIBUTES; }

 private:
  testing_files::TempFolder m_folder;
  const std::string m_path = m_folder.File("hosts");
};

// The main dialog on a hosts file of the test's own instead of the system's.
class HostsFileDialog : public CCorvaneDlg {
 public:
  explicit HostsFileDialog(const std::string& path) : m_path(path) {}

 protected:
  void FindHostsFile(char (&szPath)[kHostsPathSize]) override { ::lstrcpynA(szPath, m_path.c_str(), kHostsPathSize); }

 private:
  std::string m_path;
};

// The same, with the choices and the policy kept in memory in place of the registry's.
class ChoicesDialog : public HostsFileDialog {
 public:
  using HostsFileDialog::HostsFileDialog;

  MemoryChoiceStore choices;

 protected:
  ChoiceStore& Choices() override { return choices; }
};
