#include "ui/about_dlg.h"

#include "controls/drawing/shade_effects.h"
#include "controls/widgets/dpi.h"
#include "res/resource.h"
#include "ui/dialog_look.h"
#include "ui/settings.h"

// The About box's text labels, the two spare ones included: they show their
// text straight on the shaded background.
bool CAboutDlg::IsLabel(int id) const {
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

CAboutDlg::CAboutDlg() : CShadedDialog(IDD_ABOUT, nullptr, ShadeEffect::CornerBump) {}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, IDC_ABOUT_TITLE, m_stcTitle);
  DDX_Control(dx, IDC_ABOUT_WEBSITE, m_lnkWebsite);
  DDX_Control(dx, IDC_ABOUT_PICTURE, m_picPadlock);
}

BOOL CAboutDlg::OnInitDialog() {
  CShadedDialog::OnInitDialog();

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

void CAboutDlg::ApplyDpi(int dpi) {
  CreateLabelFont(m_fontTitle, "MS Shell Dlg", 16, FW_BOLD, dpi);
  m_stcTitle.SetFont(m_fontTitle, true);
  const SIZE image = m_picPadlock.ImageSize();
  m_picPadlock.SetWindowPos(nullptr, 0, 0, ScaleToDpi(image.cx, dpi), ScaleToDpi(image.cy, dpi),
                            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CAboutDlg::OnDpiApplied(int dpi) {
  ApplyDpi(dpi);
  m_lnkWebsite.UseUnderlinedCopyOf(GetFont());
}
