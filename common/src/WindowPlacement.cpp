#include <tarnix/WindowPlacement.h>

namespace tarnix {

RECT ScreenArea() { return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

POINT CentredIn(const RECT& area, int width, int height)
{
    return POINT{area.left + (area.right - area.left - width) / 2, area.top + (area.bottom - area.top - height) / 2};
}

POINT CentredOnScreen(int width, int height) { return CentredIn(ScreenArea(), width, height); }

void CentreWindowIn(HWND window, const RECT& area)
{
    RECT frame{};
    if (GetWindowRect(window, &frame) != TRUE)
        return;
    POINT place = CentredIn(area, frame.right - frame.left, frame.bottom - frame.top);
    // SetWindowPos takes a child's place in its parent's client area; an
    // owned top-level window (whose GetParent is its owner) takes screen
    // coordinates like any top-level window.
    if ((GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) != 0)
        MapWindowPoints(nullptr, GetParent(window), &place, 1);
    SetWindowPos(window, nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CentreWindowOnScreen(HWND window) { CentreWindowIn(window, ScreenArea()); }

} // namespace tarnix
