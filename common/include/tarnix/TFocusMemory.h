// Keeps the keyboard focus of a window across its deactivation: the control
// that had it when the user left (for a dialog, another program) gets it
// back on return, or a given control when that one is gone or disabled.
#pragma once

#include <windows.h>

namespace tarnix {

class TFocusMemory {
public:
    // For WM_ACTIVATE of `window`: leaving, Leave; coming back (and not
    // minimized), the focus goes to ReturnTarget(fallback).
    void Activate(HWND window, WPARAM wParam, HWND fallback);

    // The user leaves `window`: remembers its control that has the focus,
    // or none when the focus is not in the window.
    void Leave(HWND window);
    // Where the focus goes on return: the remembered control while it is a
    // window and enabled, otherwise `fallback`.
    HWND ReturnTarget(HWND fallback) const;

private:
    HWND focus_ = nullptr;  // the focused control while the window is inactive
};

} // namespace tarnix
