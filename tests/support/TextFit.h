// Whether a window's texts show whole at the DPI it is made for: every
// label, button, check box, radio box, group box caption and list header
// measured in the font the control draws with, against the room the
// control leaves for it; and every control inside its parent's client
// area. Each problem comes back as one line naming the control's text, so
// that a failure says what is cut.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tarnix::test {

// The texts of `window` and of every control in it (at any depth) that do
// not fit, and the controls that stick out of their parent's client area,
// for a layout at `dpi` (0: the window's DPI). Empty when everything shows
// whole.
std::vector<std::string> TextFitProblems(HWND window, UINT dpi = 0);

// Sends `window` the WM_DPICHANGED of a move to a screen at `dpi`, with a
// suggested rectangle at the window's place that holds a client area of
// clientWidth x clientHeight (96-DPI pixels) at that DPI inside the
// window's present frame.
void SendDpiChange(HWND window, UINT dpi, int clientWidth, int clientHeight);
// The same with a suggested window of frameWidth x frameHeight (96-DPI
// pixels) at that DPI.
void SendDpiChangeForFrame(HWND window, UINT dpi, int frameWidth, int frameHeight);
// A DPI of the test's three other than `dpi`.
UINT OtherTestDpi(UINT dpi);

// The place of `control` in its parent's client area.
RECT PlaceInParent(HWND control);

// The DPI the running test was asked to check (TARNIX_TEST_DPI, set by
// tests/support/at-dpi for its run), 96 when it was not set.
UINT RequestedTestDpi();

} // namespace tarnix::test
