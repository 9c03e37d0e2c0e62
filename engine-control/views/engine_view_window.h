// The control's own child window, where the engine's window is shown, and
// what the engine was last told of its place: the engine's window lives in
// the top-level's X window, at the view window's place in it, and is seen
// while the view window is.
#pragma once

#include "engine_pointer.h"

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <string_view>

class EngineViewWindow {
public:
    // Sends one of the view's lines to the engine; false when it did not go.
    using Send = std::function<bool(std::string_view, std::initializer_list<std::string_view>)>;

    class Owner {
    public:
        // Whether the engine has drawn the page; until it has, the window
        // paints a blank page.
        virtual bool IsPageDrawn() const = 0;
        // The window moved or was shown or hidden, or an ancestor may have
        // been: its place is to be told again.
        virtual void OnViewMoved() = 0;
        // A pointer event the window system gave the view window.
        virtual void OnViewPointer(const EnginePointerEvent& event) = 0;

    protected:
        ~Owner() = default;
    };

    explicit EngineViewWindow(Owner& owner) : m_owner(owner) {}
    EngineViewWindow(const EngineViewWindow&) = delete;
    EngineViewWindow& operator=(const EngineViewWindow&) = delete;

    HWND Handle() const { return m_hwnd; }
    bool Create(HWND hwndParent, const RECT& rect);
    // The engine hides its window when it was shown.
    void Destroy(const Send& send);

    // Tells the engine, through `send`, which X window to live in, where the
    // view window is and whether it is seen, as far as that changed since
    // it was last told.
    void SyncPlacement(const Send& send);
    // The engine was lost: the next one is told everything afresh.
    void ForgetPlacement();

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();
    // Tells the engine the top-level's X window once there is one.
    bool Embed(HWND root, const Send& send);
    void TellPlace(const RECT& rect, bool shown, const Send& send);
    // A moved top-level carries the engine's window along, but the window
    // system may paint the top-level's own pixels over it on the way, as
    // when part of it goes off the screen or comes back.
    void RedrawIfRootMoved(HWND root, bool shown, const Send& send);

    Owner& m_owner;
    HWND m_hwnd = nullptr;
    EnginePointer m_pointer;
    // What the engine was last told.
    bool m_embedded = false;
    bool m_shown = false;
    RECT m_placed = {};
    // Where the top-level window was, on the screen, when last looked at.
    RECT m_rootPlaced = {};
};
