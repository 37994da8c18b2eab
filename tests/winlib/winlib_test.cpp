// The class layer driving real (hidden) windows: binding, reflection of control
// notifications, the default colour handling, modal dialogs and DC selections.
#include <gtest/gtest.h>

#include "tests/support/test_resources.h"
#include "winlib/afx.h"

namespace {

class RecordingButton : public CButton {
 public:
  bool handleCommands = true;
  UINT reflectedCode = 0xFFFF;
  HWND drawnItem = nullptr;
  HWND hwndAtPreSubclass = nullptr;

 protected:
  void PreSubclassWindow() override { hwndAtPreSubclass = m_hWnd; }
  BOOL OnCommandReflect(UINT code) override {
    reflectedCode = code;
    return handleCommands;
  }
  void DrawItem(DRAWITEMSTRUCT* dis) override { drawnItem = dis->hwndItem; }
};

// Colours itself through the reflected control-colour message.
class SelfColouringLabel : public CStatic {
 public:
  static constexpr COLORREF kText = RGB(1, 2, 3);

 protected:
  HBRUSH CtlColor(CDC* dc, UINT /*ctlColor*/) override {
    dc->SetTextColor(kText);
    return static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH));
  }
};

class HostDialog : public CDialog {
 public:
  HostDialog() : CDialog(IDD_HOST) {}
  RecordingButton m_push;
  SelfColouringLabel m_label;
  int bindId = IDC_LABEL;
  bool exchangeResult = true;
  UINT lastCommandId = 0;
  HBRUSH defaultBrush = nullptr;

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, IDC_PUSH, m_push);
    DDX_Control(dx, bindId, m_label);
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    exchangeResult = UpdateData(false);
    return TRUE;
  }
  BOOL OnCommand(WPARAM wp, LPARAM lp) override {
    lastCommandId = LOWORD(wp);
    return CDialog::OnCommand(wp, lp);
  }
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type) override {
    defaultBrush = CDialog::OnCtlColor(dc, wnd, type);
    return defaultBrush;
  }
};

class ClassLayerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host.Create()); }
  HWND Item(int id) { return ::GetDlgItem(host.m_hWnd, id); }
  HostDialog host;
};

TEST_F(ClassLayerTest, DataExchangeBindsMembersToTheirControls) {
  EXPECT_EQ(host.m_push.m_hWnd, Item(IDC_PUSH));
  EXPECT_EQ(host.m_push.hwndAtPreSubclass, Item(IDC_PUSH)) << "PreSubclassWindow runs with the handle set";
  EXPECT_EQ(CWnd::FromHandlePermanent(Item(IDC_PUSH)), &host.m_push);
  EXPECT_EQ(CWnd::FromHandlePermanent(host.m_hWnd), &host);
  EXPECT_EQ(host.GetDlgItem(IDC_LABEL), &host.m_label);
  // An unbound control gets a plain wrapper, the same one each time.
  CWnd* flat = host.GetDlgItem(IDC_FLAT);
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(flat->m_hWnd, Item(IDC_FLAT));
  EXPECT_EQ(host.GetDlgItem(IDC_FLAT), flat);
  EXPECT_EQ(CWnd::FromHandlePermanent(Item(IDC_FLAT)), nullptr);
  EXPECT_EQ(host.GetDlgItem(IDD_MISSING), nullptr);

  // A control bound while another object holds a wrapper of it: the wrapper's
  // end must not undo the binding.
  RecordingButton late;
  {
    RecordingButton asker;
    ASSERT_TRUE(asker.SubclassWindow(Item(IDC_CHECK)));
    ASSERT_NE(asker.Wrap(Item(IDC_FLAT)), nullptr);
    ASSERT_TRUE(late.SubclassWindow(Item(IDC_FLAT)));
  }
  EXPECT_EQ(CWnd::FromHandlePermanent(Item(IDC_FLAT)), &late);
  EXPECT_TRUE(host.exchangeResult);
}

TEST(ClassLayerBinding, AMissingControlFailsTheExchangeAndStaysUnbound) {
  HostDialog host;
  host.bindId = IDD_MISSING;
  ASSERT_TRUE(host.Create());
  EXPECT_FALSE(host.exchangeResult);
  EXPECT_EQ(host.m_label.m_hWnd, nullptr);
  EXPECT_NE(host.m_push.m_hWnd, nullptr);
}

TEST_F(ClassLayerTest, ControlNotificationsGoToTheControlFirst) {
  HWND push = Item(IDC_PUSH);
  // Handled by the control: the dialog's command handling never sees it.
  ::SendMessageA(host.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_PUSH, BN_CLICKED), reinterpret_cast<LPARAM>(push));
  EXPECT_EQ(host.m_push.reflectedCode, static_cast<UINT>(BN_CLICKED));
  EXPECT_EQ(host.lastCommandId, 0u);
  // Not handled by the control: the dialog gets it.
  host.m_push.handleCommands = false;
  ::SendMessageA(host.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_PUSH, BN_CLICKED), reinterpret_cast<LPARAM>(push));
  EXPECT_EQ(host.lastCommandId, static_cast<UINT>(IDC_PUSH));
}

TEST_F(ClassLayerTest, DrawItemFindsTheControlByItsHandleNotTheId) {
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = IDC_LABEL;  // deliberately another control's id
  dis.hwndItem = Item(IDC_PUSH);
  const LRESULT result = ::SendMessageA(host.m_hWnd, WM_DRAWITEM, IDC_LABEL, reinterpret_cast<LPARAM>(&dis));
  EXPECT_EQ(result, TRUE);
  EXPECT_EQ(host.m_push.drawnItem, Item(IDC_PUSH));
}

TEST_F(ClassLayerTest, ParentColourHandlerGetsTheControlsOwnColoursFromTheDefault) {
  HDC dc = ::GetDC(host.m_hWnd);
  ::SetTextColor(dc, RGB(9, 9, 9));
  const LRESULT brush = ::SendMessageA(host.m_hWnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                       reinterpret_cast<LPARAM>(Item(IDC_LABEL)));
  EXPECT_EQ(host.defaultBrush, ::GetStockObject(GRAY_BRUSH));
  EXPECT_EQ(reinterpret_cast<HGDIOBJ>(brush), ::GetStockObject(GRAY_BRUSH));
  EXPECT_EQ(::GetTextColor(dc), SelfColouringLabel::kText);

  // A control that does not colour itself gets the system's answer.
  ::SetTextColor(dc, RGB(9, 9, 9));
  ::SendMessageA(host.m_hWnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(Item(IDC_FLAT)));
  EXPECT_NE(host.defaultBrush, nullptr);
  EXPECT_NE(host.defaultBrush, ::GetStockObject(GRAY_BRUSH));
  EXPECT_NE(::GetTextColor(dc), SelfColouringLabel::kText);
  ::ReleaseDC(host.m_hWnd, dc);
}

TEST(ClassLayerLifetime, DestroyingTheWindowUnbindsAndDestroyingAnObjectLeavesItsWindow) {
  HostDialog host;
  ASSERT_TRUE(host.Create());
  HWND push = ::GetDlgItem(host.m_hWnd, IDC_PUSH);
  {
    RecordingButton other;
    HWND check = ::GetDlgItem(host.m_hWnd, IDC_CHECK);
    ASSERT_TRUE(other.SubclassWindow(check));
    EXPECT_FALSE(RecordingButton().SubclassWindow(check)) << "a window is bound to one object";
  }
  EXPECT_TRUE(::IsWindow(::GetDlgItem(host.m_hWnd, IDC_CHECK)));
  EXPECT_EQ(CWnd::FromHandlePermanent(::GetDlgItem(host.m_hWnd, IDC_CHECK)), nullptr);
  ::SendMessageA(::GetDlgItem(host.m_hWnd, IDC_CHECK), BM_SETCHECK, BST_CHECKED, 0);  // still works

  host.DestroyWindow();
  EXPECT_EQ(host.m_hWnd, nullptr);
  EXPECT_EQ(host.m_push.m_hWnd, nullptr);
  EXPECT_FALSE(::IsWindow(push));
}

// Sees a private message both in the modal loop's pre-translation and in dispatch.
class PreTranslatingButton : public CButton {
 public:
  static constexpr UINT kProbe = WM_APP + 1;
  int preTranslated = 0;
  int dispatched = 0;
  BOOL PreTranslateMessage(MSG* msg) override {
    preTranslated += msg->message == kProbe;
    return FALSE;
  }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    dispatched += msg == kProbe;
    return CButton::WindowProc(msg, wp, lp);
  }
};

// A modal dialog that reports where it stands when its first timer fires, then cancels.
class ModalDialog : public CDialog {
 public:
  ModalDialog() : CDialog(IDD_MODAL) {}
  PreTranslatingButton m_push;
  HWND owner = nullptr;
  RECT rect{};
  bool initialised = false;

 protected:
  void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, IDC_PUSH, m_push); }
  BOOL OnInitDialog() override {
    initialised = true;
    ::SetTimer(m_hWnd, 1, 10, &ModalDialog::Report);
    return CDialog::OnInitDialog();
  }
  static void CALLBACK Report(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(hwnd, id);
    auto* self = static_cast<ModalDialog*>(CWnd::FromHandlePermanent(hwnd));
    self->owner = ::GetWindow(hwnd, GW_OWNER);
    ::GetWindowRect(hwnd, &self->rect);
    ::PostMessageA(self->m_push, PreTranslatingButton::kProbe, 0, 0);
    ::PostMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
  }
};

TEST(ClassLayerModal, OwnedByTheMainWindowCentredOverItAndCancelled) {
  CWinApp app;
  HostDialog main;
  ASSERT_TRUE(main.Create());
  app.m_pMainWnd = &main;
  main.SetWindowPos(nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  main.ShowWindow(SW_SHOWNA);

  ModalDialog dialog;
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_TRUE(dialog.initialised);
  EXPECT_EQ(dialog.owner, main.m_hWnd);
  EXPECT_EQ(dialog.m_hWnd, nullptr);
  RECT owner;
  main.GetWindowRect(&owner);
  EXPECT_NEAR((dialog.rect.left + dialog.rect.right) / 2, (owner.left + owner.right) / 2, 1);
  EXPECT_NEAR((dialog.rect.top + dialog.rect.bottom) / 2, (owner.top + owner.bottom) / 2, 1);
  // The modal loop offered the control's message to it before dispatching it.
  EXPECT_EQ(dialog.m_push.preTranslated, 1);
  EXPECT_EQ(dialog.m_push.dispatched, 1);
  main.ShowWindow(SW_HIDE);
}

TEST(ClassLayerModal, AMissingTemplateIsAnError) {
  CDialog dialog(IDD_MISSING);
  EXPECT_EQ(dialog.DoModal(), -1);
  EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST(ClassLayerGdi, OwnedDeviceContextRestoresItsSelectionsBeforeRelease) {
  // A memory DC is handed over with a stock object selected; select ours and
  // leave it: the DC must put the stock one back before it is deleted.
  CBitmap bitmap;
  HDC screen = ::GetDC(nullptr);
  bitmap.Attach(::CreateCompatibleBitmap(screen, 4, 4));
  ::ReleaseDC(nullptr, screen);
  ASSERT_NE(static_cast<HBITMAP>(bitmap), nullptr);
  HDC observed = nullptr;
  {
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
    memory.SelectObject(bitmap);
    observed = memory;
  }
  // The bitmap is free again: it can be selected into another DC.
  CDC other;
  ASSERT_TRUE(other.CreateCompatibleDC(nullptr));
  EXPECT_NE(other.SelectObject(bitmap), nullptr);
  EXPECT_NE(observed, nullptr);
}

TEST(ClassLayerGdi, MemoryDcOwnsTheBitmapSelectedIntoIt) {
  HDC screen = ::GetDC(nullptr);
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  {
    CMemoryDC memory;
    ASSERT_TRUE(memory.Create(screen, 5, 3));
    dc = memory;
    bitmap = static_cast<HBITMAP>(::GetCurrentObject(memory, OBJ_BITMAP));
    BITMAP size{};
    ASSERT_TRUE(::GetObjectA(bitmap, sizeof size, &size));
    EXPECT_EQ(size.bmWidth, 5);
    EXPECT_EQ(size.bmHeight, 3);

    // A second Create lets go of the first DC and bitmap.
    ASSERT_TRUE(memory.Create(screen, 2, 2));
    EXPECT_EQ(::GetObjectType(bitmap), 0u);
    EXPECT_EQ(::GetObjectType(dc), 0u);
    dc = memory;
    bitmap = static_cast<HBITMAP>(::GetCurrentObject(memory, OBJ_BITMAP));
  }
  ::ReleaseDC(nullptr, screen);
  EXPECT_EQ(::GetObjectType(bitmap), 0u) << "the bitmap outlived its DC";
  EXPECT_EQ(::GetObjectType(dc), 0u);

  // Without a bitmap there is no DC either.
  CMemoryDC empty;
  EXPECT_FALSE(empty.Create(nullptr, HBITMAP{}));
  EXPECT_EQ(empty.GetSafeHdc(), nullptr);
}

TEST(ClassLayerString, MissingStringLoadsEmpty) {
  CString missing;
  EXPECT_FALSE(missing.LoadString(65000));
  EXPECT_TRUE(missing.IsEmpty());
}

}  // namespace
