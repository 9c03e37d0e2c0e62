// While no engine draws a view's page, the view takes no pixels of its own:
// the view window and the host's windows that hold nothing but it get an
// empty region, and the top-level's own picture shows there instead of a
// blank rectangle.
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

class EngineWindowBehind {
public:
    // Takes the pixels of `view` and of its ancestors below the top-level
    // that hold nothing but it, and repaints the top-level there at once.
    void Show(HWND view);
    // Gives the windows their own regions back.
    void Restore();

private:
    // Gives `hwnd` an empty region, keeping its own to give back.
    void Hide(HWND hwnd);

    // Each window with its own region to give back (null: none).
    std::vector<std::pair<HWND, HRGN>> m_hidden;
};
