#include "ui/about_dlg.h"

#include "controls/drawing/shade_effects.h"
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
}

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();

  m_lnkWebsite.SetURL(kDownloadPageUrl);
  m_lnkWebsite.SetLinkColor(RGB(0, 0, 102));
  m_lnkWebsite.SetToolTipEnabled(true);
  m_lnkWebsite.SetToolTipText("Click here to get the latest version of Nimbrel");

  // A positive height is the cell height: 16 pixels whatever the display's DPI.
  CreateLabelFont(m_fontTitle, "MS Shell Dlg", 16, FW_BOLD);
  m_stcTitle.SetFont(m_fontTitle, true);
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

LRESULT CAboutDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  const LRESULT result = CDialog::WindowProc(msg, wp, lp);
  if (msg == WM_SYSCOLORCHANGE || msg == WM_SETTINGCHANGE) ShowSystemLookChange(*this);
  return result;
}
