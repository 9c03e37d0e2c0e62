// A test of the page engine with a profile of its own and a window for its
// views; each test ends once no engine of this program runs any more.
#pragma once

#include "engine-control/channel/engine_connection.h"
#include "framework/wnd.h"
#include "tests/win/support/private_profile.h"
#include "tests/win/support/waiting_engine_run.h"
#include "tests/win/support/win_test_support.h"

#include <gtest/gtest.h>

class PrivateEngineTest : public testing::Test {
protected:
    // The profile's folder is named after `profileStem`, the window
    // `windowName`.
    PrivateEngineTest(const char* profileStem, const char* windowName)
        : profile(profileStem), m_windowName(windowName) {}

    void SetUp() override {
        ASSERT_TRUE(profile.IsReady());
        ASSERT_TRUE(parent.CreateEx(0, nullptr, m_windowName, WS_POPUP | WS_VISIBLE,
                                    CRect(40, 40, 480, 400), nullptr, 0));
    }
    void TearDown() override {
        if (parent.m_hWnd)
            parent.DestroyWindow();
        wintest::PumpUntil([] { return !EngineConnection::Running(); });
        wintest::WaitingEngineRun::ClearHand();
    }

    wintest::PrivateProfile profile;
    CWnd parent;

private:
    const char* m_windowName;
};
