#pragma once
// The About box: product name and version, rights notice and a link to the
// download page, over a shaded background.

#include "controls/widgets/static_hyperlink.h"
#include "controls/widgets/stretched_picture.h"
#include "ui/dialog_look.h"
#include "winlib/afx.h"

class CAboutDlg : public CShadedDialog {
 public:
  CAboutDlg();
  ~CAboutDlg() override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  bool IsLabel(int id) const override;
  void OnDpiApplied(int dpi) override;
  // The title font and the picture's size follow the window's DPI.
  void ApplyDpi(int dpi);

  CStatic m_stcTitle;
  CStaticHyperLink m_lnkWebsite;
  CStretchedPicture m_picPadlock;
  CFont m_fontTitle;
};
