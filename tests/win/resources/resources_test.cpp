// The executable's resources as the windows find them: the two dialog
// templates field by field, and the manifest.
#include "res/resource.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// Serves for parsed controls and for expected rows alike. In expected rows exStyle and className
// are placeholders, since ExpectControls checks those two against fixed values.
struct Control {
    DWORD exStyle, style;
    short x, y, cx, cy;
    DWORD id;
    std::wstring className;
};

struct DialogTemplate {
    DWORD exStyle = 0, style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::wstring menu, title, font;
    WORD pointSize = 0, weight = 0;
    std::vector<Control> controls;
};

// Reads an extended dialog template out of the executable's resources.
class TemplateReader {
public:
    // Only borrows the pointer and knows no end, so calls must follow the template's layout
    // exactly; one missed or wrongly sized read shifts everything after it.
    explicit TemplateReader(const BYTE* p) : m_p(p) {}
    template <typename T> T Read() {
        T value;
        // Copied bytewise because strings of varying length can leave a DWORD field at an address
        // that is not a multiple of 4.
        memcpy(&value, m_p, sizeof(T));
        m_p += sizeof(T);
        return value;
    }
    // Handles the three forms of a template's name field: a lone zero word gives an empty string,
    // 0xFFFF followed by a number gives "#number", and anything else is text up to a zero word.
    // The words 0xFFFF, 0x0080 become "#128".
    std::wstring ReadSzOrOrd() {
        if (Peek() == 0xFFFF) {
            Read<WORD>();
            return L"#" + std::to_wstring(Read<WORD>());
        }
        std::wstring s;
        // The terminating zero is consumed too, so the reader ends up on the next field.
        for (WORD c; (c = Read<WORD>()) != 0;)
            s.push_back(static_cast<wchar_t>(c));
        return s;
    }
    // Rounds the address itself up to a multiple of 4: one ending in 6 moves on by 2, one ending
    // in 8 stays. This matches the template's own padding because resource data starts on a DWORD
    // boundary.
    void AlignDword() {
        while (reinterpret_cast<UINT_PTR>(m_p) % 4)
            ++m_p;
    }
    void Skip(size_t n) { m_p += n; }

private:
    // Looks at the next word without moving, so that ReadSzOrOrd can choose a form before
    // consuming anything.
    WORD Peek() const {
        WORD w;
        memcpy(&w, m_p, 2);
        return w;
    }
    const BYTE* m_p;
};

// A null module means the running test executable, so its own copy of the dialog resources is
// read. The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
DialogTemplate LoadTemplate(UINT id) {
    HRSRC res = FindResourceW(nullptr, MAKEINTRESOURCEW(id), RT_DIALOG);
    EXPECT_NE(res, nullptr);
    TemplateReader r(static_cast<const BYTE*>(LockResource(LoadResource(nullptr, res))));
    DialogTemplate t;
    EXPECT_EQ(r.Read<WORD>(), 1);      // version
    EXPECT_EQ(r.Read<WORD>(), 0xFFFF); // extended template
    // Values that are not kept must still be read, to bring the reader to the next field.
    r.Read<DWORD>();                   // help id
    t.exStyle = r.Read<DWORD>();
    t.style = r.Read<DWORD>();
    const WORD count = r.Read<WORD>();
    t.x = r.Read<short>();
    t.y = r.Read<short>();
    t.cx = r.Read<short>();
    t.cy = r.Read<short>();
    t.menu = r.ReadSzOrOrd();
    r.ReadSzOrOrd(); // class
    t.title = r.ReadSzOrOrd();
    // The font fields are present only in templates that set a font, as both templates loaded here
    // do. Without one, these reads would run into the first control.
    t.pointSize = r.Read<WORD>();
    t.weight = r.Read<WORD>();
    // The italic flag and the character set, one byte each.
    r.Read<BYTE>();
    r.Read<BYTE>();
    t.font = r.ReadSzOrOrd();
    for (WORD i = 0; i < count; ++i) {
        // Each control starts on a DWORD boundary, while the strings before it may end on any
        // word. Aligning at the top of the loop covers the first control after the font name as
        // well.
        r.AlignDword();
        Control c;
        r.Read<DWORD>();
        c.exStyle = r.Read<DWORD>();
        c.style = r.Read<DWORD>();
        c.x = r.Read<short>();
        c.y = r.Read<short>();
        c.cx = r.Read<short>();
        c.cy = r.Read<short>();
        // An extended template stores the id as a DWORD; the older format uses a WORD.
        c.id = r.Read<DWORD>();
        c.className = r.ReadSzOrOrd();
        r.ReadSzOrOrd(); // text
        // The count of creation data bytes comes first and does not include itself. Read moves
        // past it before Skip applies it, so a count of 0 leaves the reader just behind the count.
        r.Skip(r.Read<WORD>());
        t.controls.push_back(c);
    }
    return t;
}

void ExpectControls(const DialogTemplate& t, const std::vector<Control>& expected) {
    // A differing count leaves this helper at once, which keeps the indexing below in range; the
    // calling test carries on. Controls are compared by position, so their order in the template
    // is checked too.
    ASSERT_EQ(t.controls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Control& a = t.controls[i];
        const Control& e = expected[i];
        EXPECT_EQ(a.id, e.id) << "control " << i;
        EXPECT_EQ(a.style, e.style) << "control " << e.id;
        EXPECT_EQ(a.exStyle, 0u) << "control " << e.id;
        // Comparing the four values as one vector makes a failure print the whole rectangle.
        EXPECT_EQ((std::vector<short>{a.x, a.y, a.cx, a.cy}),
                  (std::vector<short>{e.x, e.y, e.cx, e.cy}))
            << "control " << e.id;
        // The button class, by name or by its predefined atom.
        EXPECT_TRUE(a.className == L"#128" || _wcsicmp(a.className.c_str(), L"Button") == 0)
            << "control " << e.id;
    }
}

TEST(DialogTemplates, LauncherTemplateIsExact) {
    const DialogTemplate t = LoadTemplate(IDD_LAUNCHER);
    EXPECT_EQ(t.style, 0x10000048u);
    EXPECT_EQ(t.exStyle, DWORD(WS_EX_APPWINDOW));
    // Template positions and sizes are in dialog units, which depend on the font, so they are not
    // pixel sizes.
    EXPECT_EQ((std::vector<short>{t.x, t.y, t.cx, t.cy}), (std::vector<short>{0, 0, 1223, 890}));
    EXPECT_EQ(t.menu, L"");
    EXPECT_EQ(t.title, L"");
    EXPECT_EQ(t.font, L"MS Shell Dlg");
    EXPECT_EQ(t.pointSize, 9);
    EXPECT_EQ(t.weight, 400);
    ExpectControls(t, {{0, 0x50010000, 310, 83, 43, 13, 1011, L""},
                       {0, 0x50010000, 253, 83, 43, 13, 1010, L""}});
}

TEST(DialogTemplates, GameWindowTemplateIsExact) {
    const DialogTemplate t = LoadTemplate(IDD_GAMEVIEW);
    EXPECT_EQ(t.style, 0x00080848u);
    EXPECT_EQ(t.exStyle, DWORD(WS_EX_APPWINDOW));
    EXPECT_EQ((std::vector<short>{t.x, t.y, t.cx, t.cy}), (std::vector<short>{500, 200, 780, 630}));
    EXPECT_EQ(t.title, L"");
    EXPECT_EQ(t.font, L"MS Shell Dlg");
    EXPECT_EQ(t.pointSize, 8);
    EXPECT_EQ(t.weight, 400);
    // The two styles differ only in the 0x10000000 bit, WS_VISIBLE.
    const DWORD shown = 0x50010000, hidden = 0x40010000;
    // Rows follow the template's order, not the ids: 1005 to 1008 come before 1002 to 1004.
    ExpectControls(t, {{0, shown, 531, 108, 28, 14, 1000, L""},
                       {0, hidden, 502, 108, 29, 14, 1001, L""},
                       {0, shown, 670, 109, 20, 13, 1005, L""},
                       {0, shown, 708, 109, 19, 14, 1006, L""},
                       {0, shown, 689, 109, 19, 13, 1007, L""},
                       {0, shown, 650, 109, 20, 13, 1008, L""},
                       {0, shown, 559, 109, 28, 14, 1002, L""},
                       {0, shown, 587, 109, 28, 14, 1003, L""},
                       {0, shown, 615, 109, 28, 14, 1004, L""},
                       {0, hidden, 23, 112, 29, 14, 1012, L""}});
}

TEST(Manifest, RunsAsInvokerDpiAwareWithoutThemedControls) {
    // The program's own manifest, read from the program file itself.
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring exe(path);
    // Swaps the file name for the program's, so "C:\out\tests.exe" becomes
    // "C:\out\TavemoKelvarn.exe". The program must therefore lie beside the test executable.
    exe = exe.substr(0, exe.find_last_of(L"\\/")) + L"\\TavemoKelvarn.exe";
    // Mapped as data only: its resources can be read, but none of its code runs.
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    // Resource id 1 is where Windows looks for the manifest of an executable.
    HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(res, nullptr);
    // The text is copied out before FreeLibrary, which makes the resource pointer invalid. The
    // length is passed along because resource text has no terminator.
    const std::string text(static_cast<const char*>(LockResource(LoadResource(module, res))),
                           SizeofResource(module, res));
    FreeLibrary(module);
    EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos);
    EXPECT_NE(text.find("uiAccess=\"false\""), std::string::npos);
    // The search starts at the closing bracket of the opening tag, so a namespace attribute on the
    // element does not matter. The other searches are just as literal and depend on the quoting
    // used.
    EXPECT_NE(text.find(">true</dpiAware>"), std::string::npos);
    // Themed controls need a manifest dependency on version 6 of the common controls, so neither
    // word may appear.
    EXPECT_EQ(text.find("Common-Controls"), std::string::npos);
    EXPECT_EQ(text.find("dependency"), std::string::npos);
}

// bitsPerPixel is compared for bitmaps only; for icons and cursors it has no effect on the result.
struct ImageCase {
    UINT id;
    UINT type;
    int width, height, bitsPerPixel;
};

class ResourceImages : public testing::TestWithParam<ImageCase> {};

// Sizes and depths as the platform loads them.
TEST_P(ResourceImages, LoadAtTheirSizeAndDepth) {
    const ImageCase& c = GetParam();
    // Zero sizes without LR_DEFAULTSIZE keep the stored size. LR_CREATEDIBSECTION keeps a bitmap's
    // stored depth; without it the 8-bit and 1-bit images could come back in the screen's depth.
    HANDLE image = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(c.id), c.type, 0, 0,
                              c.type == IMAGE_BITMAP ? LR_CREATEDIBSECTION : LR_DEFAULTCOLOR);
    ASSERT_NE(image, nullptr) << c.id;
    BITMAP bm = {};
    if (c.type == IMAGE_BITMAP) {
        GetObjectW(image, sizeof(bm), &bm);
        DeleteObject(image);
    } else {
        ICONINFO info = {};
        // GetIconInfo hands out new bitmaps that the caller owns, which is why both are deleted
        // below in addition to the icon.
        ASSERT_TRUE(GetIconInfo(static_cast<HICON>(image), &info));
        // A monochrome image has no colour bitmap, so its mask is measured instead. For a 32x32
        // cursor that mask is 32x64, and halving the height gives 32 again.
        GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bm), &bm);
        if (!info.hbmColor)
            bm.bmHeight /= 2; // monochrome: mask and image stacked
        // The hotspot is the pixel of the cursor that does the pointing, here 6 from the left in
        // the top row.
        if (c.type == IMAGE_CURSOR) {
            EXPECT_EQ(info.xHotspot, 6u);
            EXPECT_EQ(info.yHotspot, 0u);
        }
        // For a monochrome image this handle is null, and the call then does nothing.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(static_cast<HICON>(image));
    }
    EXPECT_EQ(bm.bmWidth, c.width) << c.id;
    EXPECT_EQ(bm.bmHeight, c.height) << c.id;
    // An icon's colour bitmap may be converted to another depth on loading, so only bitmaps have
    // theirs checked.
    if (c.type == IMAGE_BITMAP) {
        EXPECT_EQ(bm.bmBitsPixel, c.bitsPerPixel) << c.id;
    }
}

INSTANTIATE_TEST_SUITE_P(All, ResourceImages,
                         testing::Values(ImageCase{IDB_LAUNCHER_BG, IMAGE_BITMAP, 1223, 869, 8},
                                         ImageCase{IDB_LAUNCHER_MASK, IMAGE_BITMAP, 1223, 869, 1},
                                         ImageCase{IDB_GAME_BAND, IMAGE_BITMAP, 5, 27, 24},
                                         ImageCase{IDI_APP, IMAGE_ICON, 48, 48, 32},
                                         ImageCase{IDI_LAUNCHER_MIN, IMAGE_ICON, 31, 29, 32},
                                         ImageCase{IDI_LAUNCHER_CLOSE, IMAGE_ICON, 44, 41, 32},
                                         ImageCase{IDI_LOGO, IMAGE_ICON, 178, 27, 24},
                                         ImageCase{IDI_EXIT_HOT, IMAGE_ICON, 28, 22, 32},
                                         ImageCase{IDI_EXIT, IMAGE_ICON, 28, 22, 32},
                                         ImageCase{IDI_TOTRAY_HOT, IMAGE_ICON, 28, 22, 32},
                                         ImageCase{IDI_TOTRAY, IMAGE_ICON, 28, 22, 32},
                                         ImageCase{IDI_MAXIMIZE_HOT, IMAGE_ICON, 28, 22, 32},
                                         ImageCase{IDI_MAXIMIZE, IMAGE_ICON, 28, 22, 32},
                                         ImageCase{IDI_MINIMIZE_HOT, IMAGE_ICON, 28, 22, 32},
                                         ImageCase{IDI_MINIMIZE, IMAGE_ICON, 28, 22, 32},
                                         ImageCase{IDI_RESTORE_HOT, IMAGE_ICON, 28, 22, 32},
                                         ImageCase{IDI_RESTORE, IMAGE_ICON, 28, 22, 32},
                                         ImageCase{IDI_PAY_HOT, IMAGE_ICON, 38, 18, 32},
                                         ImageCase{IDI_PAY, IMAGE_ICON, 38, 18, 32},
                                         ImageCase{IDI_HOME_HOT, IMAGE_ICON, 38, 18, 32},
                                         ImageCase{IDI_HOME, IMAGE_ICON, 38, 18, 32},
                                         ImageCase{IDI_FORUM_HOT, IMAGE_ICON, 38, 18, 32},
                                         ImageCase{IDI_FORUM, IMAGE_ICON, 38, 18, 32},
                                         ImageCase{IDI_SERVICE_HOT, IMAGE_ICON, 38, 18, 32},
                                         ImageCase{IDI_SERVICE, IMAGE_ICON, 38, 18, 32},
                                         ImageCase{IDI_MENU_HOT, IMAGE_ICON, 38, 18, 32},
                                         ImageCase{IDI_MENU, IMAGE_ICON, 38, 18, 32},
                                         ImageCase{IDC_CURSOR_HAND, IMAGE_CURSOR, 32, 32, 1}));

} // namespace
