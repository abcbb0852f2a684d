#include <tarnix/TFocusMemory.h>

namespace tarnix {

void TFocusMemory::Activate(HWND window, WPARAM wParam, HWND fallback)
{
    if (LOWORD(wParam) == WA_INACTIVE)
        Leave(window);
    else if (HIWORD(wParam) == 0)
        SetFocus(ReturnTarget(fallback));
}

void TFocusMemory::Leave(HWND window)
{
    HWND focus = GetFocus();
    focus_ = focus != nullptr && IsChild(window, focus) ? focus : nullptr;
}

HWND TFocusMemory::ReturnTarget(HWND fallback) const
{
    return focus_ != nullptr && IsWindow(focus_) && IsWindowEnabled(focus_) ? focus_ : fallback;
}

} // namespace tarnix
