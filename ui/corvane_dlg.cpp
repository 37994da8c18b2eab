#include "ui/corvane_dlg.h"

#include "controls/drawing/shade_effects.h"
#include "hosts/ascii_case.h"
#include "hosts/hosts_file.h"
#include "res/resource.h"
#include "ui/about_dlg.h"
#include "ui/dialog_look.h"
#include "ui/launch/launch.h"
#include "ui/settings.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kStatusTitleColour = RGB(32, 32, 32);
constexpr COLORREF kUnblockedColour = RGB(0, 102, 255);

// What the dialog shows for one state; the toggle offers the other state.
struct StateLook {
  const char* statusToolTip;
  UINT statusIcon;
  UINT statusHoverIcon;
  const char* toggleToolTip;
  const char* toggleCaption;  // what OnBlockGoogleAd reads to choose
  UINT toggleIcon;
  UINT toggleDisabledIcon;
  UINT toggleHoverIcon;
};
constexpr StateLook kBlockedLook{"Current Ad Status: BLOCKED",
                                 IDI_STATUS_BLOCKED,
                                 IDI_STATUS_BLOCKED_HOVER,
                                 "Unblock Ads across all Web Browsers",
                                 "Unblock ALL Ads",
                                 IDI_TOGGLE_UNBLOCK,
                                 IDI_TOGGLE_UNBLOCK_DISABLED,
                                 IDI_TOGGLE_UNBLOCK_HOVER};
constexpr StateLook kUnblockedLook{"Current Ad Status: UNBLOCKED",
                                   IDI_STATUS_UNBLOCKED,
                                   IDI_STATUS_UNBLOCKED_HOVER,
                                   "Block Ads across all Web Browsers",
                                   "Block ALL Ads",
                                   IDI_TOGGLE_BLOCK,
                                   IDI_TOGGLE_BLOCK_DISABLED,
                                   IDI_TOGGLE_BLOCK_HOVER};

void SetStatusIcons(CxShadeButton& status, const StateLook& look) {
  status.SetIcon(look.statusIcon, BS_CENTER, look.statusIcon, look.statusHoverIcon);
}

void SetToggleIcons(CxShadeButton& toggle, const StateLook& look) {
  toggle.SetIcon(look.toggleIcon, BS_LEFT, look.toggleDisabledIcon, look.toggleHoverIcon);
}

// The four link labels: where each goes (none: it tells the dialog instead),
// its tooltip (none: no tooltip), its font and colours.
struct LinkSetup {
  CStaticHyperLink CCorvaneDlg::*link;
  CFont CCorvaneDlg::*font;
  const char* address;
  const char* toolTip;
  COLORREF colour;
  COLORREF hoverColour;
};

// The look all configured shaded buttons share.
void DressButton(CxShadeButton& button, const char* toolTip) {
  button.SetToolTipTexts(toolTip, "");
  button.SetShadeEffect(kShadeButtonLook);
  button.SetTextColors(kBlack, kRed);
}

}  // namespace

CCorvaneDlg::CCorvaneDlg()
    : CDialog(IDD_MAIN), m_hIcon(::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDI_APP))) {}

CCorvaneDlg::~CCorvaneDlg() = default;

bool CCorvaneDlg::AddDnsToFile() { return ::AddDnsToFile(m_szHostsFile); }
bool CCorvaneDlg::CheckDNSInFile() { return ::CheckDNSInFile(m_szHostsFile); }
bool CCorvaneDlg::RemoveDNSFromFile() { return ::RemoveDNSFromFile(m_szHostsFile); }

void CCorvaneDlg::FindHostsFile(char (&szPath)[kHostsPathSize]) { GetHostsFilePath(szPath); }

void CCorvaneDlg::ConfigureLinks() {
  constexpr COLORREF kLinkColour = CStaticHyperLink::kDefaultLinkColour;
  constexpr COLORREF kHoverColour = CStaticHyperLink::kDefaultHoverColour;
  static constexpr LinkSetup kLinks[] = {
      {&CCorvaneDlg::m_lnkHelp, &CCorvaneDlg::m_fontLink, kDownloadPageUrl,
       "Click here to get the latest version of 'Nimbrel'", kLinkColour, kHoverColour},
      {&CCorvaneDlg::m_lnkAbout, &CCorvaneDlg::m_fontLink, nullptr, nullptr, kLinkColour, kHoverColour},
      {&CCorvaneDlg::m_lnkNewVersion, &CCorvaneDlg::m_fontLinkBold, kDownloadPageUrl, "Download New version of Nimbrel",
       kBlack, kHoverColour},
      {&CCorvaneDlg::m_lnkTools, &CCorvaneDlg::m_fontLinkBold, kToolsPageUrl,
       "Download 250+ FREE Security and Password Tools now ", kBlack, kRed},
  };
  // These fonts replace the underlined ones the links made for themselves.
  CreateLabelFont(m_fontLink, "Tahoma", 12, FW_SEMIBOLD);
  CreateLabelFont(m_fontLinkBold, "MS Shell Dlg", 12, FW_BOLD);
  for (const LinkSetup& setup : kLinks) {
    CStaticHyperLink& link = this->*setup.link;
    link.SetFont(this->*setup.font, true);
    link.SetLinkColor(setup.colour);
    link.SetHoverColor(setup.hoverColour);
    if (setup.address)
      link.SetURL(setup.address);
    else
      link.SetNotifyParent(true);
    if (setup.toolTip) {
      link.SetToolTipEnabled(true);
      link.SetToolTipText(setup.toolTip);
    }
  }
}

void CCorvaneDlg::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, IDC_HELP_LINK, m_lnkHelp);
  DDX_Control(dx, IDC_ABOUT_LINK, m_lnkAbout);
  DDX_Control(dx, IDC_TOGGLE, m_btnBlock);
  DDX_Control(dx, IDC_NEW_VERSION_LINK, m_lnkNewVersion);
  DDX_Control(dx, IDC_CLOSE, m_btnClose);
  DDX_Control(dx, IDC_HEADER, m_stcHeader);
  DDX_Control(dx, IDC_HELP_BUTTON, m_btnHelp);
  DDX_Control(dx, IDC_STATUS, m_btnStatus);
  DDX_Control(dx, IDC_STATUS_TITLE, m_stcStatusTitle);
  DDX_Control(dx, IDC_BLOCKED, m_stcBlocked);
  DDX_Control(dx, IDC_UNBLOCK, m_btnUnblock);
  DDX_Control(dx, IDC_UNBLOCKED, m_stcUnblocked);
  DDX_Control(dx, IDC_TOOLS_LINK, m_lnkTools);
}

BOOL CCorvaneDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The system makes the template's last default button (the hidden 3) the
  // default; Enter must run the toggle command instead.
  SendMessage(DM_SETDEFID, IDC_TOGGLE);

  CString aboutItem;
  aboutItem.LoadString(IDS_ABOUTBOX);
  if (HMENU systemMenu = GetSystemMenu(false); systemMenu && !aboutItem.IsEmpty()) {
    ::AppendMenuA(systemMenu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuA(systemMenu, MF_STRING, IDM_ABOUTBOX, aboutItem);
  }

  SetIcon(m_hIcon, true);
  SetIcon(m_hIcon, false);

  FindHostsFile(m_szHostsFile);
  ConfigureLinks();

  m_btnBlock.SetTextFont("Tahoma", 17, FW_EXTRABOLD, false, false);
  DressButton(m_btnBlock, "Block Ads across All Web Browsers");
  SetToggleIcons(m_btnBlock, kUnblockedLook);

  DressButton(m_btnStatus, "Current Ad Status");
  SetStatusIcons(m_btnStatus, kUnblockedLook);

  DressButton(m_btnHelp, "Get more help on Nimbrel Tool");
  m_btnHelp.SetIcon(IDI_HELP, BS_CENTER, IDI_HELP, IDI_HELP_HOVER);

  CreateLabelFont(m_fontStatusTitle, "MS Shell Dlg", 21, FW_EXTRABOLD);
  m_stcStatusTitle.SetFont(m_fontStatusTitle, true);
  CreateLabelFont(m_fontStatus, "Tahoma", 24, FW_EXTRABOLD);
  m_stcBlocked.SetFont(m_fontStatus, true);
  m_stcUnblocked.SetFont(m_fontStatus, true);

  // A bitmap picture sizes itself to its bitmap: that is the header's aspect.
  CRect header;
  m_stcHeader.GetClientRect(&header);
  m_nHeaderWidth = header.Width();
  m_nHeaderHeight = header.Height();
  if (m_nHeaderWidth > 0) {
    m_bInitialized = true;
    CRect client;
    GetClientRect(&client);
    ResizeControls(client.Width());
  }

  FinishInterruptedChange(m_szHostsFile);  // a change an interrupted run left, before its status is read
  RefreshBlockStatus();

  m_lnkNewVersion.SetWindowText("Get New Version");
  m_lnkNewVersion.ShowWindow(SW_SHOW);
  return TRUE;
}

BOOL CCorvaneDlg::OnCommand(WPARAM wp, LPARAM lp) {
  if (HIWORD(wp) == BN_CLICKED) {
    switch (LOWORD(wp)) {
      case IDC_TOGGLE:  // also the Enter key: the toggle is the default button
        OnBlockGoogleAd();
        return TRUE;
      case IDC_CLOSE:
        OnCloseButton();
        return TRUE;
      case IDC_HELP_BUTTON:
        OnHelpButton();
        return TRUE;
      case IDC_UNBLOCK:
        OnUnblockButton();
        return TRUE;
      default:
        break;
    }
  }
  return CDialog::OnCommand(wp, lp);
}

LRESULT CCorvaneDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_LINK_CLICKED) return OnLinkClicked(wp, lp);
  return CDialog::WindowProc(msg, wp, lp);
}

void CCorvaneDlg::OnBlockGoogleAd() {
  char caption[256] = "";  // longer captions are cut to 255 characters
  ::GetDlgItemTextA(m_hWnd, IDC_TOGGLE, caption, sizeof caption);
  // The caption says which way the toggle goes, in any case.
  const BlockAction action =
      EqualsIgnoringAsciiCase(caption, "block all ads") ? BlockAction::Block : BlockAction::Unblock;
  RunBlockCommand(m_szHostsFile, action, *this);
}

void CCorvaneDlg::ShowMessage(const char* text, MessageIcon icon) {
  MessageBox(text, "Nimbrel", MB_OK | (icon == MessageIcon::Error ? MB_ICONERROR : MB_ICONINFORMATION));
}

void CCorvaneDlg::ShowBlockStatus(bool bBlocked) {
  constexpr UINT kRedrawNow = RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW;
  const StateLook& look = bBlocked ? kBlockedLook : kUnblockedLook;

  m_btnStatus.SetToolTipTexts(look.statusToolTip, "");
  SetStatusIcons(m_btnStatus, look);
  m_btnStatus.RedrawWindow(nullptr, nullptr, kRedrawNow);

  m_stcUnblocked.ShowWindow(bBlocked ? SW_HIDE : SW_SHOW);
  m_stcBlocked.ShowWindow(bBlocked ? SW_SHOW : SW_HIDE);

  m_btnBlock.SetToolTipTexts(look.toggleToolTip, "");
  m_btnBlock.SetWindowText(look.toggleCaption);
  SetToggleIcons(m_btnBlock, look);
  m_btnBlock.RedrawWindow(nullptr, nullptr, kRedrawNow);
}

void CCorvaneDlg::RefreshBlockStatus() { ShowBlockStatus(CheckDNSInFile()); }

HBRUSH CCorvaneDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  HBRUSH brush = CDialog::OnCtlColor(dc, wnd, ctlColor);
  COLORREF text;
  switch (wnd->GetDlgCtrlID()) {
    case IDC_STATUS_TITLE:
      text = kStatusTitleColour;
      break;
    case IDC_BLOCKED:
      text = kRed;
      break;
    case IDC_UNBLOCKED:
      text = kUnblockedColour;
      break;
    default:
      return brush;
  }
  // Straight onto the painted background.
  dc->SetTextColor(text);
  dc->SetBkMode(TRANSPARENT);
  return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}

void CCorvaneDlg::OnPaint() {
  CPaintDC dc(this);
  if (m_bResizing) return;  // OnSize repaints once the header has its new size

  CRect client;
  GetClientRect(&client);
  if (IsIconic()) {
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()));
    const int x = (client.Width() - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.Height() - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
    return;
  }
  PaintShadedBackground(dc, m_Background, ShadeEffect::BevelBump, client);
}

BOOL CCorvaneDlg::OnEraseBkgnd(CDC* /*dc*/) { return TRUE; }  // OnPaint covers every pixel

void CCorvaneDlg::OnSize(UINT type, int cx, int /*cy*/) {
  Default();
  if (!m_bInitialized || (type != SIZE_RESTORED && type != SIZE_MAXIMIZED)) return;
  m_bResizing = true;
  ResizeControls(cx);
  m_bResizing = false;
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CCorvaneDlg::ResizeControls(int cx) {
  // The header keeps its picture's aspect at the full client width.
  const unsigned width = static_cast<unsigned>(cx);
  const unsigned height = width * static_cast<unsigned>(m_nHeaderHeight) / static_cast<unsigned>(m_nHeaderWidth);
  m_stcHeader.ShowWindow(SW_SHOW);
  m_stcHeader.SetWindowPos(nullptr, 0, 0, static_cast<int>(width), static_cast<int>(height),
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CCorvaneDlg::OnSysCommand(UINT id, LPARAM /*lp*/) {
  if ((id & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg about;
    about.DoModal();
  } else {
    Default();
  }
}

HCURSOR CCorvaneDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

LRESULT CCorvaneDlg::OnLinkClicked(WPARAM wp, LPARAM /*lp*/) {
  if (wp == IDC_ABOUT_LINK) {
    CAboutDlg about;
    about.DoModal();
  }
  return 0;
}

void CCorvaneDlg::OnHelpButton() { LaunchInternetExplorer(m_hWnd, kDownloadPageUrl); }

void CCorvaneDlg::OnCloseButton() { OnCancel(); }

void CCorvaneDlg::OnUnblockButton() {}
