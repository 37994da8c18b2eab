#include "ui/about_dlg.h"

#include "controls/drawing/shade_effects.h"
#include "controls/widgets/dpi.h"
#include "controls/widgets/high_contrast.h"
#include "res/resource.h"
#include "ui/dialog_look.h"
#include "ui/settings.h"

namespace {
// The About box's text labels, the two spare ones included: they show their
// text straight on the shaded background.
bool IsTransparentLabel(int id) {
  switch (id) {
    case IDC_ABOUT_TITLE:
    case IDC_ABOUT_SPARE_LABEL1:
    case IDC_ABOUT_WEBSITE:
    case IDC_ABOUT_EMAIL:
    case IDC_ABOUT_RIGHTS:
    case IDC_ABOUT_SPARE_LABEL2:
      return true;
    default:
      return false;
  }
}
}  // namespace

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUT) {}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, IDC_ABOUT_TITLE, m_stcTitle);
  DDX_Control(dx, IDC_ABOUT_WEBSITE, m_lnkWebsite);
  DDX_Control(dx, IDC_ABOUT_PICTURE, m_picPadlock);
}

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();

  m_lnkWebsite.SetURL(kDownloadPageUrl);
  m_lnkWebsite.SetLinkColor(RGB(0, 0, 102));
  m_lnkWebsite.SetToolTipEnabled(true);
  m_lnkWebsite.SetToolTipText("Click here to get the latest version of Nimbrel");

  m_picPadlock.SetSpokenName("Nimbrel");
  ApplyDpi(WindowDpi(m_hWnd));
  // The link is the box's one control: keys go to it from the start.
  ::SetFocus(m_lnkWebsite);
  return FALSE;
}

void CAboutDlg::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  PaintShadedBackground(dc, m_Background, ShadeEffect::CornerBump, client);
}

HBRUSH CAboutDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  // The link label picks its own text colour in the default handling.
  HBRUSH brush = CDialog::OnCtlColor(dc, wnd, ctlColor);
  if (!IsTransparentLabel(wnd->GetDlgCtrlID())) return brush;
  if (HighContrastOn()) dc->SetTextColor(LabelTextColour(0));
  dc->SetBkMode(TRANSPARENT);
  return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}

void CAboutDlg::ApplyDpi(int dpi) {
  CreateLabelFont(m_fontTitle, "MS Shell Dlg", 16, FW_BOLD, dpi);
  m_stcTitle.SetFont(m_fontTitle, true);
  const SIZE image = m_picPadlock.ImageSize();
  m_picPadlock.SetWindowPos(nullptr, 0, 0, ScaleToDpi(image.cx, dpi), ScaleToDpi(image.cy, dpi),
                            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CAboutDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  const LRESULT result = CDialog::WindowProc(msg, wp, lp);
  if (msg == WM_DPICHANGED) {
    // After the system has laid the template out anew (Windows 10 1703 and
    // later) and given the dialog its font at the new DPI.
    const RECT& suggested = *reinterpret_cast<const RECT*>(lp);
    SetWindowPos(nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    ApplyDpi(LOWORD(wp));
    m_lnkWebsite.UseUnderlinedCopyOf(GetFont());
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
  if (msg == WM_SYSCOLORCHANGE || msg == WM_SETTINGCHANGE) ShowSystemLookChange(*this);
  return result;
}
