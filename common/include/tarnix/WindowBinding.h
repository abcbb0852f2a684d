// How a window procedure finds the object behind its window: the object
// comes in CreateWindowExW's lpParam, is kept in GWLP_USERDATA from
// WM_NCCREATE on and let go at WM_NCDESTROY (the last message, which still
// gets the object).
#pragma once

#include <windows.h>

namespace tarnix {

// The object of type T bound to hwnd, or null for the messages that come
// before WM_NCCREATE.
template <class T>
T* BoundObject(HWND hwnd, UINT message, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<T*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        return self;
    }
    auto* self = reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCDESTROY)
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    return self;
}

} // namespace tarnix
