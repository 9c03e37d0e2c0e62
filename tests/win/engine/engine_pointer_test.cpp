// The view window's pointer messages as the page engine's pointer events.
#include "engine-control/views/engine_pointer.h"
#include "engine-protocol/engine_protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds raw Win32 mouse messages to EnginePointer::Translate and checks the event it fills in:
// kind, detail, held state and position. The fixture gives each test a real window, because wheel
// positions have to be converted from screen to window coordinates. Each message gets a new
// EnginePointer and event, so no case depends on the one before it.
class EnginePointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_hwnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 200, 150, 300, 200,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(m_hwnd, nullptr);
    }
    // Runs even when SetUp's assertion failed; DestroyWindow then just fails on the null handle.
    void TearDown() override { DestroyWindow(m_hwnd); }

    HWND m_hwnd = nullptr;
};

struct PointerCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    std::string kind;
    // The button number for down and up, the direction for a wheel turn, and 0 for move and leave.
    int detail;
    int held;
};

TEST_F(EnginePointerTest, EachPointerMessageBecomesItsKindButtonAndHeldState) {
    const PointerCase cases[] = {
        {"move", WM_MOUSEMOVE, 0, "move", 0, 0},
        {"left down", WM_LBUTTONDOWN, MK_LBUTTON, "down", 1, engine::kMouseStateButton1},
        {"middle down", WM_MBUTTONDOWN, MK_MBUTTON, "down", 2, engine::kMouseStateButton2},
        {"right down", WM_RBUTTONDOWN, MK_RBUTTON, "down", 3, engine::kMouseStateButton3},
        {"left up", WM_LBUTTONUP, 0, "up", 1, 0},
        {"middle up", WM_MBUTTONUP, 0, "up", 2, 0},
        {"right up", WM_RBUTTONUP, MK_SHIFT, "up", 3, engine::kMouseStateShift},
        {"move with shift and control", WM_MOUSEMOVE, MK_SHIFT | MK_CONTROL, "move", 0,
         engine::kMouseStateShift | engine::kMouseStateControl},
        {"leave", WM_MOUSELEAVE, 0, "leave", 0, 0},
    };
    for (const PointerCase& c : cases) {
        EnginePointer pointer;
        EnginePointerEvent event;
        // The failed assertion ends the whole test, so later cases go unchecked; the EXPECT lines
        // below let the loop go on.
        ASSERT_TRUE(pointer.Translate(m_hwnd, c.message, c.wParam, MAKELPARAM(12, 34), event))
            << c.name;
        EXPECT_EQ(event.kind, c.kind) << c.name;
        EXPECT_EQ(event.detail, c.detail) << c.name;
        EXPECT_EQ(event.held, c.held) << c.name;
        EXPECT_EQ(event.x, 12) << c.name;
        EXPECT_EQ(event.y, 34) << c.name;
    }
}

TEST_F(EnginePointerTest, AWheelTurnIsPlacedInTheWindowAndKeepsItsDirection) {
    POINT origin = {0, 0};
    ClientToScreen(m_hwnd, &origin);
    // Wheel messages carry screen coordinates, unlike the client ones above. With the client
    // origin at (200, 150), this packs (240, 175), which must come back as (40, 25).
    const LPARAM onScreen = MAKELPARAM(origin.x + 40, origin.y + 25);
    const struct {
        // Signed, as the delta sits in wParam's high word: -120 travels as 0xFF88 and must still
        // give -1.
        short delta;
        int detail;
    } turns[] = {{WHEEL_DELTA, 1}, {-WHEEL_DELTA, -1}};
    for (const auto& turn : turns) {
        EnginePointer pointer;
        EnginePointerEvent event;
        ASSERT_TRUE(pointer.Translate(m_hwnd, WM_MOUSEWHEEL,
                                      MAKEWPARAM(MK_CONTROL, static_cast<WORD>(turn.delta)),
                                      onScreen, event));
        EXPECT_EQ(std::string(event.kind), "wheel");
        EXPECT_EQ(event.detail, turn.detail);
        EXPECT_EQ(event.x, 40);
        EXPECT_EQ(event.y, 25);
        EXPECT_EQ(event.held, engine::kMouseStateControl);
    }
}

TEST_F(EnginePointerTest, OtherMessagesAreNoPointerEvents) {
    for (const UINT message : {WM_PAINT, WM_KEYDOWN, WM_LBUTTONDBLCLK, WM_NCMOUSEMOVE}) {
        EnginePointer pointer;
        EnginePointerEvent event;
        EXPECT_FALSE(pointer.Translate(m_hwnd, message, 0, 0, event)) << message;
    }
}

} // namespace
