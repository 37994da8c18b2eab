// Nimbrel's resources as the program gets them: what the resource compiler
// could store wrongly (class ordinals, implied styles, pictures by ordinal,
// the order of the icon groups) and what the system then builds from it. The
// templates are read back from this executable, which links the same .rc
// files as Nimbrel.exe; they are not typed out again here.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "reasons/reason_text.h"
#include "res/resource.h"
#include "tests/support/pixels.h"

namespace {

HINSTANCE Self() { return GetModuleHandleA(nullptr); }

// ------------------------------------------------------------ the stored templates

// The window classes a template names by ordinal.
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kStaticClass = 0x0082;

// A name or an ordinal as a template stores it.
struct NameOrOrdinal {
  WORD ordinal = 0;  // 0: a name
  std::string name;
};

struct StoredControl {
  DWORD style, exStyle;
  short x, y, cx, cy;
  int id;
  NameOrOrdinal cls, text;
};

struct StoredDialog {
  WORD version, signature;
  DWORD style, exStyle;
  short cx, cy;
  std::string caption;
  WORD points;
  std::string face;
  std::vector<StoredControl> controls;
};

// Reads a DLGTEMPLATEEX field by field. Our templates hold ASCII text only.
class TemplateReader {
 public:
  explicit TemplateReader(const BYTE* start) : start_(start), at_(start) {}

  template <typename T>
  T Get() {
    T value;
    std::memcpy(&value, at_, sizeof value);
    at_ += sizeof value;
    return value;
  }

  std::string Text() {
    std::string text;
    for (WCHAR c = Get<WCHAR>(); c != 0; c = Get<WCHAR>()) text += c < 128 ? static_cast<char>(c) : '?';
    return text;
  }

  NameOrOrdinal Name() {
    WCHAR first;
    std::memcpy(&first, at_, sizeof first);
    if (first != 0xFFFF) return {0, Text()};
    at_ += sizeof first;
    return {Get<WORD>(), ""};
  }

  void AlignToDword() { at_ = start_ + ((at_ - start_ + 3) & ~3); }

 private:
  const BYTE* start_;
  const BYTE* at_;
};

StoredDialog ReadTemplate(int id) {
  StoredDialog d{};
  HRSRC found = FindResourceA(Self(), MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5));  // RT_DIALOG
  if (!found) return d;
  TemplateReader r(static_cast<const BYTE*>(LockResource(LoadResource(Self(), found))));
  d.version = r.Get<WORD>();
  d.signature = r.Get<WORD>();
  if (d.version != 1 || d.signature != 0xFFFF) return d;
  r.Get<DWORD>();  // help id
  d.exStyle = r.Get<DWORD>();
  d.style = r.Get<DWORD>();
  const WORD count = r.Get<WORD>();
  r.Get<short>();  // x
  r.Get<short>();  // y
  d.cx = r.Get<short>();
  d.cy = r.Get<short>();
  r.Name();  // menu
  r.Name();  // class
  d.caption = r.Text();
  if (d.style & DS_SETFONT) {
    d.points = r.Get<WORD>();
    r.Get<WORD>();  // weight
    r.Get<BYTE>();  // italic
    r.Get<BYTE>();  // character set
    d.face = r.Text();
  }
  for (WORD i = 0; i < count; ++i) {
    r.AlignToDword();
    StoredControl c{};
    r.Get<DWORD>();  // help id
    c.exStyle = r.Get<DWORD>();
    c.style = r.Get<DWORD>();
    c.x = r.Get<short>();
    c.y = r.Get<short>();
    c.cx = r.Get<short>();
    c.cy = r.Get<short>();
    c.id = static_cast<int>(r.Get<DWORD>());
    c.cls = r.Name();
    c.text = r.Name();
    const WORD extra = r.Get<WORD>();
    for (WORD b = 0; b < extra; ++b) r.Get<BYTE>();
    d.controls.push_back(c);
  }
  return d;
}

bool IsPicture(const StoredControl& c) { return c.cls.ordinal == kStaticClass && (c.style & SS_TYPEMASK) == SS_BITMAP; }

// The controls each dialog shows or hides itself after it starts: hidden in
// the template, every other control visible from the start.
const std::set<int> kStartHidden[] = {
    {IDC_CLOSE, IDC_BLOCKED, IDC_HELP_LINK, IDC_UNBLOCK, IDC_UNKNOWN},  // IDD_MAIN
    {IDC_ABOUT_EMAIL},                                                  // IDD_ABOUT
};
const int kDialogs[] = {IDD_MAIN, IDD_ABOUT};

TEST(DialogTemplates, AreExtendedWithTheShellDialogFont) {
  for (const int id : kDialogs) {
    SCOPED_TRACE("dialog " + std::to_string(id));
    const StoredDialog d = ReadTemplate(id);
    ASSERT_EQ(d.version, 1) << "missing, or not an extended template";
    ASSERT_EQ(d.signature, 0xFFFF);
    EXPECT_TRUE(d.style & DS_SETFONT);
    EXPECT_EQ(d.points, 8);
    EXPECT_EQ(d.face, "MS Shell Dlg");
    EXPECT_FALSE(d.controls.empty());
  }
}

// Where the windows appear: the main dialog centred by the system, with a
// taskbar button, a system menu and a minimise box; the About box created
// hidden and uncentred, so that its modal run centres it over its owner.
TEST(DialogTemplates, WhereTheWindowsAppear) {
  const StoredDialog main = ReadTemplate(IDD_MAIN);
  EXPECT_EQ(main.style & (WS_VISIBLE | DS_CENTER | WS_SYSMENU | WS_MINIMIZEBOX),
            static_cast<DWORD>(WS_VISIBLE | DS_CENTER | WS_SYSMENU | WS_MINIMIZEBOX));
  EXPECT_TRUE(main.exStyle & WS_EX_APPWINDOW);
  const StoredDialog about = ReadTemplate(IDD_ABOUT);
  EXPECT_EQ(about.style & (WS_VISIBLE | DS_CENTER | WS_SYSMENU), static_cast<DWORD>(WS_SYSMENU));
}

// A quoted class name ("Button") would be stored as a string; the predefined
// classes must be stored by ordinal, as the dialog manager expects of them.
TEST(DialogTemplates, ControlClassesAreStoredAsOrdinals) {
  for (const int id : kDialogs) {
    for (const StoredControl& c : ReadTemplate(id).controls) {
      SCOPED_TRACE("dialog " + std::to_string(id) + ", control " + std::to_string(c.id));
      EXPECT_TRUE(c.cls.ordinal == kButtonClass || c.cls.ordinal == kStaticClass)
          << "class stored as \"" << c.cls.name << "\" / " << c.cls.ordinal;
    }
  }
}

// CONTROL statements imply WS_CHILD and WS_VISIBLE; NOT WS_VISIBLE must
// survive for the controls the dialogs show later, and no id may repeat.
TEST(DialogTemplates, ImpliedStylesAndUniqueIds) {
  for (size_t i = 0; i < std::size(kDialogs); ++i) {
    std::set<int> ids;
    for (const StoredControl& c : ReadTemplate(kDialogs[i]).controls) {
      SCOPED_TRACE("dialog " + std::to_string(kDialogs[i]) + ", control " + std::to_string(c.id));
      EXPECT_EQ(c.style & (WS_CHILD | WS_POPUP), static_cast<DWORD>(WS_CHILD));
      EXPECT_EQ((c.style & WS_VISIBLE) == 0, kStartHidden[i].count(c.id) == 1);
      EXPECT_EQ(c.exStyle, 0u);
      if (c.id != IDC_STATIC) {
        EXPECT_TRUE(ids.insert(c.id).second) << "id repeats";
      }
    }
  }
}

// A picture control names its bitmap by ordinal, and that bitmap exists.
TEST(DialogTemplates, PicturesNameAnExistingBitmapByOrdinal) {
  int pictures = 0;
  for (const int id : kDialogs) {
    for (const StoredControl& c : ReadTemplate(id).controls) {
      if (!IsPicture(c)) continue;
      ++pictures;
      SCOPED_TRACE("dialog " + std::to_string(id) + ", control " + std::to_string(c.id));
      ASSERT_NE(c.text.ordinal, 0) << "bitmap named \"" << c.text.name << "\"";
      EXPECT_NE(FindResourceA(Self(), MAKEINTRESOURCEA(c.text.ordinal), MAKEINTRESOURCEA(2)), nullptr);  // RT_BITMAP
    }
  }
  EXPECT_EQ(pictures, 2) << "the header and the About padlock";
}

// ------------------------------------------------------------ what the system builds

INT_PTR CALLBACK PassiveDialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// A modeless instance of a template, destroyed with the scope.
class Dialog {
 public:
  explicit Dialog(int id) : hwnd_(CreateDialogParamA(Self(), MAKEINTRESOURCEA(id), nullptr, PassiveDialogProc, 0)) {}
  ~Dialog() {
    if (hwnd_) DestroyWindow(hwnd_);
  }
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;
  HWND get() const { return hwnd_; }

  // Pixels of a rectangle in dialog units, converted as the dialog manager
  // converts a template: origin and size each on their own.
  RECT Units(int x, int y, int cx, int cy) const {
    RECT r{x, y, cx, cy};
    MapDialogRect(hwnd_, &r);
    return {r.left, r.top, r.left + r.right, r.top + r.bottom};
  }

  RECT ChildRect(HWND child) const {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }

 private:
  HWND hwnd_;
};

std::string WindowText(HWND hwnd) {
  char text[256] = {};
  GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

std::string WindowClass(HWND hwnd) {
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP bm{};
  GetObjectA(bitmap, sizeof bm, &bm);
  return {bm.bmWidth, bm.bmHeight};
}

void ExpectRect(const RECT& actual, const RECT& expected) {
  EXPECT_EQ(actual.left, expected.left);
  EXPECT_EQ(actual.top, expected.top);
  EXPECT_EQ(actual.right, expected.right);
  EXPECT_EQ(actual.bottom, expected.bottom);
}

// The system creates every stored control in template order (the tab and Z
// order), of its class, with its text, where the template puts it.
TEST(DialogTemplates, SystemBuildsWhatIsStored) {
  for (const int id : kDialogs) {
    SCOPED_TRACE("dialog " + std::to_string(id));
    const StoredDialog stored = ReadTemplate(id);
    Dialog dialog(id);
    ASSERT_NE(dialog.get(), nullptr) << "error " << GetLastError();
    RECT client;
    GetClientRect(dialog.get(), &client);
    ExpectRect(client, dialog.Units(0, 0, stored.cx, stored.cy));
    EXPECT_EQ(WindowText(dialog.get()), stored.caption);

    size_t i = 0;
    for (HWND child = GetWindow(dialog.get(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT), ++i) {
      ASSERT_LT(i, stored.controls.size()) << "more controls than the template stores";
      const StoredControl& c = stored.controls[i];
      SCOPED_TRACE("control #" + std::to_string(i) + ", id " + std::to_string(c.id));
      EXPECT_EQ(GetDlgCtrlID(child), c.id);
      EXPECT_EQ(_stricmp(WindowClass(child).c_str(), c.cls.ordinal == kButtonClass ? "Button" : "Static"), 0)
          << WindowClass(child);
      EXPECT_EQ(GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE, static_cast<LONG>(c.style & WS_VISIBLE));
      const RECT placed = dialog.ChildRect(child);
      const RECT units = dialog.Units(c.x, c.y, c.cx, c.cy);
      if (IsPicture(c)) {
        // A picture takes the size of its bitmap.
        auto image = reinterpret_cast<HBITMAP>(SendMessageA(child, STM_GETIMAGE, IMAGE_BITMAP, 0));
        ASSERT_NE(image, nullptr) << "bitmap " << c.text.ordinal << " did not load";
        const SIZE size = BitmapSize(image);
        ExpectRect(placed, {units.left, units.top, units.left + size.cx, units.top + size.cy});
      } else if (c.cls.ordinal == kStaticClass && (c.style & SS_TYPEMASK) == SS_ETCHEDHORZ) {
        // An etched line may grow by the width of its edge.
        EXPECT_EQ(placed.left, units.left);
        EXPECT_EQ(placed.top, units.top);
        EXPECT_GE(placed.right, units.right);
        EXPECT_LE(placed.right, units.right + 2);
      } else {
        EXPECT_EQ(WindowText(child), c.text.name);
        ExpectRect(placed, units);
      }
    }
    EXPECT_EQ(i, stored.controls.size());
  }
}

TEST(DialogTemplates, RightsNoticeFitsOnItsLine) {
  Dialog about(IDD_ABOUT);
  ASSERT_NE(about.get(), nullptr);
  HWND label = GetDlgItem(about.get(), IDC_ABOUT_RIGHTS);
  ASSERT_NE(label, nullptr);
  const std::string text = WindowText(label);
  EXPECT_FALSE(text.empty());
  RECT box;
  GetClientRect(label, &box);
  HDC dc = GetDC(label);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(label, WM_GETFONT, 0, 0)));
  SIZE extent{};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  EXPECT_LE(extent.cx, box.right) << "\"" << text << "\" wraps, and its second line is cut off";
}

// The About box's title names the version the version block declares.
TEST(DialogTemplates, AboutTitleNamesTheVersionOfTheVersionBlock) {
  HRSRC found = FindResourceA(Self(), MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16));  // RT_VERSION
  ASSERT_NE(found, nullptr);
  const auto* block = static_cast<const BYTE*>(LockResource(LoadResource(Self(), found)));
  const DWORD size = SizeofResource(Self(), found);
  const DWORD signature = 0xFEEF04BD;
  const BYTE* fixed = std::search(block, block + size, reinterpret_cast<const BYTE*>(&signature),
                                  reinterpret_cast<const BYTE*>(&signature) + sizeof signature);
  ASSERT_NE(fixed, block + size) << "no fixed file information";
  VS_FIXEDFILEINFO info;
  std::memcpy(&info, fixed, sizeof info);
  const std::string majorMinor =
      std::to_string(HIWORD(info.dwProductVersionMS)) + "." + std::to_string(LOWORD(info.dwProductVersionMS));

  const std::vector<StoredControl> controls = ReadTemplate(IDD_ABOUT).controls;
  const auto title =
      std::find_if(controls.begin(), controls.end(), [](const StoredControl& c) { return c.id == IDC_ABOUT_TITLE; });
  ASSERT_NE(title, controls.end());
  EXPECT_EQ(title->text.name, "Nimbrel v" + majorMinor);
}

// ------------------------------------------------------------ string, icons, bitmaps

TEST(Strings, SystemMenuAboutItem) {
  char text[64] = {};
  EXPECT_GT(LoadStringA(Self(), IDS_ABOUTBOX, text, sizeof text), 0);
  EXPECT_STREQ(text, "&About Nimbrel...");
}

// The window words reasons from its string table, nimbrel-cli from the
// portable one: the two say the same, kind for kind, but where the advice is
// what to do with the window (clicks) or in a console (commands).
TEST(Strings, ReasonsEqualThePortableTable) {
  const std::set<ReasonKind> adviceDiffers = {ReasonKind::AccessDenied, ReasonKind::ReadOnly,
                                              ReasonKind::UnfinishedChange, ReasonKind::ChangePending};
  for (unsigned kind = 1; kind < static_cast<unsigned>(ReasonKind::Count); ++kind) {
    SCOPED_TRACE(kind);
    char text[1024] = {};
    EXPECT_GT(LoadStringA(Self(), IDS_REASON_FIRST + kind, text, sizeof text), 0);
    const std::string console = ReasonSentence(static_cast<ReasonKind>(kind));
    if (!adviceDiffers.count(static_cast<ReasonKind>(kind))) {
      EXPECT_EQ(text, console);
      continue;
    }
    // The same facts and details; only the advice between them differs.
    EXPECT_NE(text, console);
    EXPECT_EQ(console.substr(0, console.find(". ") + 2), std::string(text).substr(0, console.find(". ") + 2));
    EXPECT_EQ(console.substr(console.rfind('(')), std::string(text).substr(std::string(text).rfind('(')));
    EXPECT_EQ(std::string(text).find("command prompt"), std::string::npos) << text;
  }
  char text[64] = {};
  EXPECT_EQ(LoadStringA(Self(), IDS_REASON_FIRST + static_cast<unsigned>(ReasonKind::Count), text, sizeof text), 0);
}

// The toggle's captions, word for word with their access keys: the click compares the caption with them.
TEST(Strings, ToggleCaptions) {
  char text[64] = {};
  EXPECT_GT(LoadStringA(Self(), IDS_TOGGLE_BLOCK, text, sizeof text), 0);
  EXPECT_STREQ(text, "&Block ALL Ads");
  EXPECT_GT(LoadStringA(Self(), IDS_TOGGLE_UNBLOCK, text, sizeof text), 0);
  EXPECT_STREQ(text, "&Unblock ALL Ads");
}

enum class Tint { Red, Blue, Grey };

TEST(Icons, SizesTransparencyAndColours) {
  // Red means blocked, blue unblocked; the toggle shows the action it offers.
  const struct {
    int id, size;
    Tint tint;
  } icons[] = {
      {IDI_HELP, 24, Tint::Blue},
      {IDI_HELP_HOVER, 26, Tint::Blue},
      {IDI_TOGGLE_BLOCK, 32, Tint::Red},
      {IDI_TOGGLE_BLOCK_DISABLED, 32, Tint::Grey},
      {IDI_TOGGLE_BLOCK_HOVER, 34, Tint::Red},
      {IDI_TOGGLE_UNBLOCK, 32, Tint::Blue},
      {IDI_TOGGLE_UNBLOCK_DISABLED, 32, Tint::Grey},
      {IDI_TOGGLE_UNBLOCK_HOVER, 34, Tint::Blue},
      {IDI_STATUS_UNBLOCKED, 128, Tint::Blue},
      {IDI_STATUS_UNBLOCKED_HOVER, 130, Tint::Blue},
      {IDI_STATUS_BLOCKED, 128, Tint::Red},
      {IDI_STATUS_BLOCKED_HOVER, 130, Tint::Red},
  };
  for (const auto& want : icons) {
    SCOPED_TRACE("icon " + std::to_string(want.id));
    CIconHandle icon(static_cast<HICON>(LoadImageA(Self(), MAKEINTRESOURCEA(want.id), IMAGE_ICON, 0, 0, 0)));
    ASSERT_NE(icon.Get(), nullptr);
    const IconImage image = ReadIconImage(icon.Get());
    ASSERT_EQ(image.width, want.size);
    ASSERT_EQ(image.height, want.size);
    EXPECT_EQ(image.At(0, 0).rgbReserved, 0) << "corner is not transparent";
    EXPECT_EQ(image.At(want.size - 1, 0).rgbReserved, 0) << "corner is not transparent";
    EXPECT_GT(image.At(want.size / 2, want.size / 2).rgbReserved, 160) << "centre is not opaque";

    long red = 0, green = 0, blue = 0, opaque = 0;
    for (const RGBQUAD& p : image.pixels) {
      if (p.rgbReserved < 128) continue;
      red += p.rgbRed;
      green += p.rgbGreen;
      blue += p.rgbBlue;
      ++opaque;
    }
    ASSERT_GT(opaque, 0);
    red /= opaque;
    green /= opaque;
    blue /= opaque;
    switch (want.tint) {
      case Tint::Red:
        EXPECT_GT(red, blue + 60) << red << " " << green << " " << blue;
        break;
      case Tint::Blue:
        EXPECT_GT(blue, red + 60) << red << " " << green << " " << blue;
        break;
      case Tint::Grey:
        EXPECT_LT(std::abs(red - blue), 12) << red << " " << green << " " << blue;
        EXPECT_LT(std::abs(red - green), 12) << red << " " << green << " " << blue;
        break;
    }
  }
}

TEST(Icons, ApplicationIconHoldsSevenSizes) {
  HRSRC group = FindResourceA(Self(), MAKEINTRESOURCEA(IDI_APP), MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
  ASSERT_NE(group, nullptr);
  const auto* dir = static_cast<const BYTE*>(LockResource(LoadResource(Self(), group)));
  WORD header[3];
  std::memcpy(header, dir, sizeof header);
  EXPECT_EQ(header[1], 1) << "not an icon group";
  std::multiset<int> sizes;
  for (WORD i = 0; i < header[2]; ++i) {
    const BYTE* entry = dir + 6 + 14 * i;  // GRPICONDIRENTRY: the last WORD is the image's id
    WORD imageId;
    std::memcpy(&imageId, entry + 12, sizeof imageId);
    HRSRC found = FindResourceA(Self(), MAKEINTRESOURCEA(imageId), MAKEINTRESOURCEA(3));  // RT_ICON
    ASSERT_NE(found, nullptr) << "image " << imageId << " is missing";
    auto bits = static_cast<BYTE*>(LockResource(LoadResource(Self(), found)));
    CIconHandle icon(CreateIconFromResourceEx(bits, SizeofResource(Self(), found), TRUE, 0x00030000, 0, 0, 0));
    ASSERT_NE(icon.Get(), nullptr) << "image " << imageId << " does not load";
    const IconImage image = ReadIconImage(icon.Get());
    EXPECT_EQ(image.width, entry[0] ? entry[0] : 256);
    EXPECT_EQ(image.width, image.height);
    sizes.insert(image.width);
  }
  EXPECT_EQ(sizes, (std::multiset<int>{16, 24, 32, 48, 64, 72, 128}));
}

BOOL CALLBACK CollectName(HMODULE, LPCSTR, LPSTR name, LONG_PTR names) {
  reinterpret_cast<std::vector<UINT_PTR>*>(names)->push_back(reinterpret_cast<UINT_PTR>(name));
  return TRUE;
}

// The shell shows an executable's first icon group; groups are stored by
// ascending id, so the application icon must have the lowest.
TEST(Icons, GroupsAreStoredByIdWithTheApplicationIconFirst) {
  std::vector<UINT_PTR> groups;
  EnumResourceNamesA(Self(), MAKEINTRESOURCEA(14), &CollectName, reinterpret_cast<LONG_PTR>(&groups));  // RT_GROUP_ICON
  ASSERT_FALSE(groups.empty());
  for (UINT_PTR name : groups) EXPECT_TRUE(IS_INTRESOURCE(name)) << "an icon group stored by name";
  EXPECT_EQ(groups.front(), UINT_PTR{IDI_APP});
  EXPECT_TRUE(std::is_sorted(groups.begin(), groups.end()));
}

TEST(Bitmaps, StoredUncompressedBottomUpAndLoadable) {
  const struct {
    int id;
    LONG width, height;
    WORD bits;
  } bitmaps[] = {{IDB_HEADER, 514, 103, 32}, {IDB_PADLOCK, 72, 72, 24}};
  for (const auto& want : bitmaps) {
    SCOPED_TRACE("bitmap " + std::to_string(want.id));
    HRSRC found = FindResourceA(Self(), MAKEINTRESOURCEA(want.id), MAKEINTRESOURCEA(2));  // RT_BITMAP
    ASSERT_NE(found, nullptr);
    BITMAPINFOHEADER stored;
    std::memcpy(&stored, LockResource(LoadResource(Self(), found)), sizeof stored);
    EXPECT_EQ(stored.biSize, sizeof stored);
    EXPECT_EQ(stored.biWidth, want.width);
    EXPECT_EQ(stored.biHeight, want.height) << "a negative height is a top-down bitmap";
    EXPECT_EQ(stored.biBitCount, want.bits);
    EXPECT_EQ(stored.biCompression, static_cast<DWORD>(BI_RGB));

    CBitmap bitmap;
    bitmap.Attach(LoadImageA(Self(), MAKEINTRESOURCEA(want.id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_NE(static_cast<HBITMAP>(bitmap), nullptr);
    DIBSECTION dib{};
    EXPECT_EQ(GetObjectA(static_cast<HBITMAP>(bitmap), sizeof dib, &dib), static_cast<int>(sizeof dib));
    EXPECT_EQ(dib.dsBm.bmWidth, want.width);
    EXPECT_EQ(dib.dsBm.bmHeight, want.height);
    EXPECT_EQ(dib.dsBm.bmBitsPixel, want.bits);
  }
}

}  // namespace
