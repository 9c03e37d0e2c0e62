// The real program taken to its game window as a player gets there: its
// real page engine, a portal and a game page served on the operator's
// portal address, and the server picked with the real X pointer of the
// test display.
#pragma once

#include "tests/win/support/page_server.h"
#include "tests/win/support/program_run.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace dragtest {

// The game pages are this green, with a block of this blue at kLinkInView.
constexpr COLORREF kPageGreen = RGB(0x20, 0xC0, 0x20);
constexpr COLORREF kLinkBlue = RGB(0x20, 0x20, 0xC0);
// A fresh prefix makes the first paint of the first page slow.
constexpr int kPageTimeoutMs = 30000;
// The band is as high as its bitmap; the view starts below it.
constexpr int kBandHeight = 27;
// Points of the game page, in the view.
constexpr POINT kLinkInView = {150, 140};
constexpr POINT kPlainInView = {700, 400};
// A block at kLinkInView, for a game page's styles.
constexpr char kBlockStyle[] = "display:block;margin:100px 0 0 100px;width:300px;height:80px;"
                               "background:#2020c0";

POINT Offset(POINT p, LONG dx, LONG dy);
SIZE SizeOf(HWND hwnd);

class GameRunTest : public testing::Test {
protected:
    // `pages` holds the game page at "/game", and any other the test needs.
    explicit GameRunTest(std::map<std::string, wintest::PageServer::Page> pages);
    void SetUp() override;
    void TearDown() override;

    POINT OnView(POINT p) const;
    COLORREF ViewPixel(POINT p) const;
    // The game page is on the screen in the view below the band.
    bool PageShows() const;
    std::string PixelsOfThePage() const;

    // The centre of a title button, which sits at `fromRight` from the
    // window's right edge, once the button is there.
    POINT TitleButton(int fromRight) const;
    POINT MaxRestoreButton() const { return TitleButton(56); }
    bool HasNormalSize() const;
    bool IsMaximised() const;

    std::unique_ptr<wintest::PageServer> server;
    std::unique_ptr<wintest::ProgramRun> program;
    HWND game = nullptr;
    SIZE normal = {};

private:
    std::map<std::string, wintest::PageServer::Page> m_pages;
};

} // namespace dragtest
