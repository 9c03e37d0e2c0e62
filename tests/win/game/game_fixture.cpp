#include "game_fixture.h"

#include "controls/window_messages.h"
#include "browser/my_html_view.h"
#include "res/resource.h"
#include "tests/win/support/win_test_support.h"

#include <new>

namespace gametest {

namespace {

// The game window object lives in pages of its own, so that the stand-in
// launcher can destroy it in place and make any later touch of it fault.
void* g_pStorage = nullptr;
CGameViewDlg* g_pGame = nullptr;
bool g_disposed = false;
// Set only between SetUp and TearDown. While it is null the launcher's window treats a return
// message like any unknown one.
StandInLauncher* g_pLauncher = nullptr;

// Needs a live g_pGame. The destructor must run while the pages are still writable; the protection
// comes after it, and TearDown releases the pages later.
void DisposeOfGame() {
    g_pGame->~CGameViewDlg();
    DWORD previous = 0;
    VirtualProtect(g_pStorage, sizeof(CGameViewDlg), PAGE_NOACCESS, &previous);
    g_pGame = nullptr;
    g_disposed = true;
}

LRESULT CALLBACK StandInLauncherProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_RETURN_TO_LAUNCHER || !g_pLauncher)
        return DefWindowProcW(hWnd, message, wParam, lParam);
    ++g_pLauncher->returns;
    if (g_pGame) {
        // Read before the window is hidden, as this records what the user would have seen at the
        // moment of the hand-back.
        g_pLauncher->gameVisibleAtReturn = g_pGame->IsWindowVisible();
        g_pGame->ShowWindow(SW_HIDE);
        DisposeOfGame();
    }
    return 0;
}

BOOL CALLBACK CollectText(HWND hWnd, LPARAM lParam) {
    wchar_t text[256] = {};
    GetWindowTextW(hWnd, text, 256);
    reinterpret_cast<std::vector<std::wstring>*>(lParam)->push_back(text);
    // TRUE keeps the enumeration going to the next child. Texts longer than 255 characters arrive
    // cut off.
    return TRUE;
}

void PostKey(HWND hWnd, WPARAM key) {
    PostMessageW(hWnd, WM_KEYDOWN, key, 1);
    // The two top bits mark a key that was down and is now being released; the low bit is a repeat
    // count of one.
    PostMessageW(hWnd, WM_KEYUP, key, 0xC0000001);
}

} // namespace

StandInLauncher::StandInLauncher() {
    // The static initialiser registers the class once per process, although many launchers may be
    // made; a second registration of the name would fail.
    static const wchar_t* const className = [] {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &StandInLauncherProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TkStandInLauncher";
        RegisterClassW(&wc);
        return L"TkStandInLauncher";
    }();
    Attach(CreateWindowExW(0, className, L"launcher", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr));
}

// Detach empties the object's handle first, so that the base destructor finds no window left to
// destroy.
StandInLauncher::~StandInLauncher() {
    ::DestroyWindow(Detach());
    delete m_pPortalView;
    m_pPortalView = nullptr;
}

void GameWindowTest::SetUp() {
    g_pLauncher = &launcher;
    g_disposed = false;
    // The pointer stays off the window, so that no button shows its hot face.
    SetCursorPos(0, 0);
    g_pStorage =
        VirtualAlloc(nullptr, sizeof(CGameViewDlg), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(g_pStorage, nullptr);
    g_pGame = new (g_pStorage) CGameViewDlg;
    // The address and the launcher are set before Create, because creating the dialog already runs
    // its initialisation.
    g_pGame->m_strGameUrl = kGameUrl;
    g_pGame->m_pLauncher = &launcher;
    ASSERT_TRUE(g_pGame->Create(IDD_GAMEVIEW, &launcher));
    g_pGame->ShowWindow(SW_SHOWNORMAL);
    // A copy that outlives the object, so messages and checks can still name the window after
    // g_pGame has become null.
    m_hGame = g_pGame->m_hWnd;
    wintest::PumpFor(300);
}

void GameWindowTest::TearDown() {
    // Null here means that the launcher or the test has already destroyed the object, and a second
    // destructor call would touch dead or locked memory.
    if (g_pGame) {
        g_pGame->~CGameViewDlg();
        g_pGame = nullptr;
    }
    wintest::PumpMessages();
    // With MEM_RELEASE the size must be 0. The whole reservation goes, even if its pages were
    // locked before.
    VirtualFree(g_pStorage, 0, MEM_RELEASE);
    g_pStorage = nullptr;
    g_pLauncher = nullptr;
}

CGameViewDlg* GameWindowTest::Game() {
    return g_pGame;
}

void GameWindowTest::ForgetGame() {
    g_pGame = nullptr;
}

bool GameWindowTest::GameDisposed() {
    return g_disposed;
}

void GameWindowTest::Click(int id) {
    PostMessageW(m_hGame, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(::GetDlgItem(m_hGame, id)));
    wintest::PumpFor(200);
}

// The position in the game window's client coordinates. With the client origin at screen (100,
// 50), a child at (110, 70) comes out at (10, 20); the count of 2 converts both corners.
CRect GameWindowTest::ChildRect(int id) const {
    CRect rect;
    HWND hChild = ::GetDlgItem(m_hGame, id);
    ::GetWindowRect(hChild, &rect);
    ::MapWindowPoints(nullptr, m_hGame, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

bool GameWindowTest::ShowsIcon(int id, UINT iconId) {
    const CRect place = ChildRect(id);
    HICON icon = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(iconId),
                                               IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
    const auto pixels = wintest::IconPixels(icon, place.Width(), place.Height());
    DestroyIcon(icon);
    int opaque = 0;
    for (int y = 0; y < place.Height(); ++y)
        for (int x = 0; x < place.Width(); ++x) {
            const DWORD p = pixels[static_cast<size_t>(y * place.Width() + x)];
            // Pixels that are not fully opaque blend with the background, so their colour on
            // screen cannot be predicted and they are left out.
            if (p >> 24 != 0xFF)
                continue;
            ++opaque;
            // The icon's pixels hold red above blue, a COLORREF the other way round: 0xFF102030
            // becomes RGB(0x10, 0x20, 0x30), which is 0x00302010.
            const COLORREF expected = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
            if (wintest::ClientPixel(m_hGame, place.left + x, place.top + y) != expected)
                return false;
        }
    // An icon without a single opaque pixel proves nothing and counts as not shown.
    return opaque > 0;
}

bool GameWindowTest::ShowsIconOnceSettled(int id, UINT iconId) {
    return wintest::PumpUntil([&] { return ShowsIcon(id, iconId); }, 3000);
}

bool TrayIconExists(HWND hGame) {
    NOTIFYICONDATAA nid = {};
    nid.cbSize = sizeof(nid);
    nid.hWnd = hGame;
    nid.uID = IDI_APP;
    // Modifying with no flags set changes nothing, and the call succeeds only if the shell knows
    // an icon with this window and id.
    return Shell_NotifyIconA(NIM_MODIFY, &nid) != FALSE;
}

MessageBoxAnswer::MessageBoxAnswer(int answer) {
    m_thread = std::thread([this, answer] {
        while (!m_stop) {
            HWND box = FindWindowW(L"#32770", L"\u63d0\u793a");
            if (box && IsWindowVisible(box)) {
                owner = GetWindow(box, GW_OWNER);
                EnumChildWindows(box, &CollectText, reinterpret_cast<LPARAM>(&texts));
                PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(box, answer)));
                // Set last, after the owner and texts are filled in, so a test that waits for
                // Answered() finds them complete.
                m_answered = true;
                return;
            }
            Sleep(20);
        }
    });
}

MessageBoxAnswer::~MessageBoxAnswer() {
    // Ends the search if no box ever came. The join is required, as destroying a running
    // std::thread ends the program.
    m_stop = true;
    m_thread.join();
}

bool MessageBoxAnswer::Answered() {
    return m_answered;
}

MenuChoice::MenuChoice(int position) {
    m_thread = std::thread([this, position] {
        while (!m_stop) {
            HWND menuWindow = FindWindowW(L"#32768", nullptr);
            if (!menuWindow || !IsWindowVisible(menuWindow)) {
                Sleep(20);
                continue;
            }
            HMENU menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
            int presses = 0;
            for (int i = 0; i < GetMenuItemCount(menu); ++i) {
                const bool separator = GetMenuState(menu, i, MF_BYPOSITION) & MF_SEPARATOR;
                wchar_t text[64] = {};
                GetMenuStringW(menu, i, text, 64, MF_BYPOSITION);
                items.push_back(separator ? L"-" : text);
                ids.push_back(GetMenuItemID(menu, i));
                // Down skips separators, and the first press lands on the first entry. For
                // restore, line, exit, position 0 gives one press and position 2 gives two.
                if (!separator && i <= position)
                    ++presses;
            }
            GetWindowRect(menuWindow, &place);
            if (position < 0) {
                PostKey(menuWindow, VK_ESCAPE);
            } else {
                for (int i = 0; i < presses; ++i)
                    PostKey(menuWindow, VK_DOWN);
                PostKey(menuWindow, VK_RETURN);
            }
            m_chosen = true;
            return;
        }
    });
}

MenuChoice::~MenuChoice() {
    m_stop = true;
    m_thread.join();
}

bool MenuChoice::Chosen() {
    return m_chosen;
}

} // namespace gametest
