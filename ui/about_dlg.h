#pragma once
// The About box: product name and version, rights notice and a link to the
// download page, over a shaded background.

#include "controls/drawing/packed_dib.h"
#include "controls/widgets/static_hyperlink.h"
#include "controls/widgets/stretched_picture.h"
#include "winlib/afx.h"

class CAboutDlg : public CDialog {
 public:
  CAboutDlg();
  ~CAboutDlg() override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnPaint() override;
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  // The title font and the picture's size follow the window's DPI.
  void ApplyDpi(int dpi);

  CPackedDib m_Background;
  CStatic m_stcTitle;
  CStaticHyperLink m_lnkWebsite;
  CStretchedPicture m_picPadlock;
  CFont m_fontTitle;
};
