// Scopes for the two GDI pairs that need more than one handle to undo: a
// window's DC (GetDC/ReleaseDC, which wants the window too) and an object
// selected into a DC (SelectObject, undone by selecting the one it
// replaced). Neither copies nor moves: each lives in one block.
#pragma once

#include <windows.h>

namespace tarnix {

// The DC of a window (null: the screen) for the scope.
class ScopedGetDC {
public:
    explicit ScopedGetDC(HWND window) noexcept : window_(window), dc_(::GetDC(window)) {}
    ~ScopedGetDC()
    {
        if (dc_)
            ::ReleaseDC(window_, dc_);
    }
    ScopedGetDC(const ScopedGetDC&) = delete;
    ScopedGetDC& operator=(const ScopedGetDC&) = delete;

    HDC get() const noexcept { return dc_; }
    explicit operator bool() const noexcept { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// object selected into dc for the scope; the object it replaced comes back
// at the end. A failed selection (a null object, say) undoes nothing.
class ScopedSelectObject {
public:
    ScopedSelectObject(HDC dc, HGDIOBJ object) noexcept : dc_(dc), old_(::SelectObject(dc, object)) {}
    ~ScopedSelectObject()
    {
        if (old_ && old_ != HGDI_ERROR)
            ::SelectObject(dc_, old_);
    }
    ScopedSelectObject(const ScopedSelectObject&) = delete;
    ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

} // namespace tarnix
