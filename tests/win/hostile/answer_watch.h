// Whether the program keeps answering while a hostile page does its worst.
#pragma once

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace hostiletest {

// The program counts as answering while every message sent to its window
// is answered within this; a frozen thread misses it by far.
constexpr DWORD kAnswerTimeoutMs = 1000;

// Sends a message to `hwnd` from a thread of its own every 100 ms while it
// lives, and keeps the longest time the window's thread took to answer.
class AnswerWatch {
public:
    explicit AnswerWatch(HWND hwnd) : m_hwnd(hwnd), m_thread([this] { Watch(); }) {}
    ~AnswerWatch() {
        m_stop = true;
        m_thread.join();
    }
    AnswerWatch(const AnswerWatch&) = delete;
    AnswerWatch& operator=(const AnswerWatch&) = delete;

    ULONGLONG LongestMs() const { return m_longest; }
    int Unanswered() const { return m_unanswered; }

private:
    void Watch() {
        while (!m_stop) {
            const ULONGLONG start = GetTickCount64();
            DWORD_PTR result = 0;
            if (!SendMessageTimeoutW(m_hwnd, WM_NULL, 0, 0, SMTO_NORMAL, kAnswerTimeoutMs, &result))
                ++m_unanswered;
            m_longest = std::max<ULONGLONG>(m_longest, GetTickCount64() - start);
            Sleep(100);
        }
    }

    HWND m_hwnd;
    std::atomic<bool> m_stop{false};
    std::atomic<ULONGLONG> m_longest{0};
    std::atomic<int> m_unanswered{0};
    std::thread m_thread;
};

} // namespace hostiletest
