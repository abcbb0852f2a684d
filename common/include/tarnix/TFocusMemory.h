// Keeps the keyboard focus of a window across its deactivation: the control
// that had it when the user left (for a dialog, another program) gets it
// back on return, or a given control when that one is gone or disabled.
#pragma once

#include <windows.h>

namespace tarnix {

class TFocusMemory {
public:
    // For WM_ACTIVATE of `window`.
    void Activate(HWND window, WPARAM wParam, HWND fallback)
    {
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            focus_ = focus != nullptr && IsChild(window, focus) ? focus : nullptr;
        } else if (HIWORD(wParam) == 0) {
            SetFocus(focus_ != nullptr && IsWindow(focus_) && IsWindowEnabled(focus_) ? focus_ : fallback);
        }
    }

private:
    HWND focus_ = nullptr;  // the focused control while the window is inactive
};

} // namespace tarnix
