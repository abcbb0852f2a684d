// Centring a window: the programs open their windows in the middle of the
// primary screen (the screen's full size, task bar included, as
// SM_CXSCREEN and SM_CYSCREEN give it), a window being made as well as one
// that is there already.
#pragma once

#include <windows.h>

namespace tarnix {

// The primary screen in screen coordinates: (0, 0) to its width and height.
RECT ScreenArea();

// The top-left corner, in the coordinates of `area`, that centres a window
// of width x height in `area`. Halves round towards the area's top-left; a
// window larger than the area sticks out on both sides alike.
POINT CentredIn(const RECT& area, int width, int height);
// CentredIn(ScreenArea(), ...): where a window about to be made goes.
POINT CentredOnScreen(int width, int height);

// Moves `window`, keeping its size and its place in the z-order, so that its
// frame is centred in `area` (screen coordinates). A child window's place is
// converted to its parent's client area, so it ends up centred in `area` on
// the screen as well.
void CentreWindowIn(HWND window, const RECT& area);
void CentreWindowOnScreen(HWND window);

} // namespace tarnix
