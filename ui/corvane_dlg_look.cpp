// The main window's look: its shaded background and buttons, the links and
// label fonts, the header's layout, and what follows a change of DPI.
#include "ui/corvane_dlg.h"

#include "controls/drawing/shade_effects.h"
#include "controls/widgets/dpi.h"
#include "res/resource.h"
#include "ui/dialog_look.h"
#include "ui/settings.h"
#include "ui/state_look.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kStatusTitleColour = RGB(32, 32, 32);
constexpr COLORREF kUnblockedColour = RGB(0, 102, 255);
// Neither UNBLOCKED's blue nor BLOCKED's red: the window does not know.
constexpr COLORREF kUnknownColour = RGB(88, 88, 96);

// The header picture's light strip along its bottom edge, in its bitmap's
// rows (res/make_art.py draws it): the header links stand on it.
constexpr int kHeaderStripRows = 17;

// The four link labels: where each goes (none: it tells the dialog instead),
// its tooltip (none: no tooltip) and its colours. ApplyFonts gives their fonts.
struct LinkSetup {
  CStaticHyperLink CCorvaneDlg::*link;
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

void CCorvaneDlg::ConfigureLinks() {
  constexpr COLORREF kLinkColour = CStaticHyperLink::kDefaultLinkColour;
  constexpr COLORREF kHoverColour = CStaticHyperLink::kDefaultHoverColour;
  static constexpr LinkSetup kLinks[] = {
      {&CCorvaneDlg::m_lnkHelp, kDownloadPageUrl, "Click here to get the latest version of 'Nimbrel'", kLinkColour,
       kHoverColour},
      {&CCorvaneDlg::m_lnkAbout, nullptr, nullptr, kLinkColour, kHoverColour},
      {&CCorvaneDlg::m_lnkNewVersion, kDownloadPageUrl, "Download New version of Nimbrel", kBlack, kHoverColour},
      {&CCorvaneDlg::m_lnkTools, kToolsPageUrl, "Download 250+ FREE Security and Password Tools now ", kBlack, kRed},
  };
  for (const LinkSetup& setup : kLinks) {
    CStaticHyperLink& link = this->*setup.link;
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

void CCorvaneDlg::DressControls() {
  ConfigureLinks();

  m_dpi = WindowDpi(m_hWnd);
  ApplyFonts();
  m_btnBlock.SetTextFont("Tahoma", 17, FW_EXTRABOLD, false, false);
  DressButton(m_btnBlock, "Block Ads across All Web Browsers");
  SetToggleIcons(m_btnBlock, kUnblockedLook);

  DressButton(m_btnStatus, "Current Ad Status");
  SetStatusIcons(m_btnStatus, kUnblockedLook);

  DressButton(m_btnHelp, "Get more help on Nimbrel Tool");
  m_btnHelp.SetSpokenName("Help");
  m_btnHelp.SetIcon(IDI_HELP, BS_CENTER, IDI_HELP, IDI_HELP_HOVER);

  m_stcHeader.SetSpokenName("Nimbrel: block or unblock ads in every web browser at once");
  // The header keeps its bitmap's aspect.
  const SIZE header = m_stcHeader.ImageSize();
  m_nHeaderWidth = header.cx;
  m_nHeaderHeight = header.cy;
  if (m_nHeaderWidth > 0 && m_nHeaderHeight > 0) {
    m_bInitialized = true;
    CRect client;
    GetClientRect(&client);
    ResizeControls(client.Width());
  }
}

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
    case IDC_UNKNOWN:
      text = kUnknownColour;
      break;
    default:
      return brush;
  }
  // Straight onto the painted background.
  dc->SetTextColor(LabelTextColour(text));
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

HCURSOR CCorvaneDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CCorvaneDlg::OnSize(UINT type, int cx, int /*cy*/) {
  Default();
  // While m_bResizing, whoever resizes lays out and repaints afterwards.
  if (!m_bInitialized || m_bResizing || (type != SIZE_RESTORED && type != SIZE_MAXIMIZED)) return;
  m_bResizing = true;
  ResizeControls(cx);
  PlacePolicyTip();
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

  // The header's links stand on its light strip, however the picture and the
  // dialog units scale.
  const int stripTop = static_cast<int>(height) - ::MulDiv(kHeaderStripRows, static_cast<int>(height), m_nHeaderHeight);
  for (CStaticHyperLink* link : {&m_lnkNewVersion, &m_lnkAbout}) {
    CRect place;
    link->GetWindowRect(&place);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&place), 2);
    if (place.top != stripTop)
      link->SetWindowPos(nullptr, place.left, stripTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void CCorvaneDlg::ApplyFonts() {
  // These fonts replace the underlined ones the links made for themselves.
  CreateLabelFont(m_fontLink, "Tahoma", 12, FW_SEMIBOLD, m_dpi);
  CreateLabelFont(m_fontLinkBold, "MS Shell Dlg", 12, FW_BOLD, m_dpi);
  for (CStaticHyperLink* link : {&m_lnkHelp, &m_lnkAbout}) link->SetFont(m_fontLink, true);
  for (CStaticHyperLink* link : {&m_lnkNewVersion, &m_lnkTools}) link->SetFont(m_fontLinkBold, true);

  CreateLabelFont(m_fontStatusTitle, "MS Shell Dlg", 21, FW_EXTRABOLD, m_dpi);
  m_stcStatusTitle.SetFont(m_fontStatusTitle, true);
  CreateLabelFont(m_fontStatus, "Tahoma", 24, FW_EXTRABOLD, m_dpi);
  for (CStatic* word : {&m_stcBlocked, &m_stcUnblocked, &m_stcUnknown}) word->SetFont(m_fontStatus, true);
}

void CCorvaneDlg::OnDpiChanged(int dpi, const RECT& suggested) {
  m_dpi = dpi;
  ApplyFonts();
  m_bResizing = true;
  SetWindowPos(nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  m_bResizing = false;
  CRect client;
  GetClientRect(&client);
  if (m_bInitialized) ResizeControls(client.Width());
  PlacePolicyTip();
  for (CxShadeButton* button : {&m_btnBlock, &m_btnClose, &m_btnHelp, &m_btnStatus, &m_btnUnblock}) button->SetDpi(dpi);
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}
