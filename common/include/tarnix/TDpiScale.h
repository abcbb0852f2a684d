// Display scale: the windows' layouts are written in pixels at 96 dots per
// inch and made for the DPI of the window they are in. A TDpiScale turns a
// 96-DPI length into that DPI's (MulDiv, so 96 gives every length back
// exactly and other DPIs round to the nearest pixel); the free functions
// find the DPI of a window and of the system, and the outer size of a
// window around a client area at a DPI.
//
// Platform: GetDpiForWindow, GetDpiForSystem, AdjustWindowRectExForDpi and
// SetProcessDpiAwarenessContext are looked up at run time (Windows 10 1607
// and later; Wine 8 has them). Without them the DPI is the screen's
// LOGPIXELSY, which then is also every window's. Measured under Wine 8:
// every window has the system DPI, which Wine takes from
// HKCU\Control Panel\Desktop\LogPixels when the process starts, whether
// the process is DPI aware or not (a program without the manifest's
// awareness made its windows at 192 DPI just the same);
// with its one X screen at one DPI no window moves to another DPI, so the
// WM_DPICHANGED handlers are tested by sending the message.
#pragma once

#include <windows.h>

namespace tarnix {

// The DPI the layouts are written for.
inline constexpr UINT kLayoutDpi = 96;
// WM_DPICHANGED, which the headers name only for newer Windows versions than
// the suite's target: wParam's low word is the window's new DPI, lParam the
// suggested window rectangle (RECT*) in screen coordinates.
inline constexpr UINT kWmDpiChanged = 0x02E0;

class TDpiScale {
public:
    explicit TDpiScale(UINT dpi = kLayoutDpi) noexcept : dpi_(dpi == 0 ? kLayoutDpi : dpi) {}

    UINT Dpi() const noexcept { return dpi_; }
    // A length (or place) at 96 DPI, at this DPI.
    int operator()(int at96) const noexcept { return MulDiv(at96, static_cast<int>(dpi_), kLayoutDpi); }
    // A font height in points, as the (negative) character height in pixels
    // that CreateFont takes.
    int FontHeightOfPoints(int points) const noexcept { return -MulDiv(points, static_cast<int>(dpi_), 72); }

private:
    UINT dpi_;
};

// The DPI of `window` (GetDpiForWindow); the system's for a null window.
UINT DpiOfWindow(HWND window) noexcept;
// The DPI windows are made at before they exist: the system's.
UINT SystemDpi() noexcept;

// The outer size of a window of `style` and `exStyle` (without a menu) whose
// client area is clientWidth x clientHeight at `dpi`.
SIZE FrameSizeForClient(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, UINT dpi) noexcept;

// Makes the process per-monitor DPI aware (version 2) as the programs'
// manifests do, or system aware where the platform has no per-monitor
// awareness. True when either took; false also when the process was made
// aware before.
bool MakeProcessDpiAware() noexcept;

// WM_DPICHANGED's suggested window rectangle, applied to `window`.
void MoveToSuggestedRect(HWND window, LPARAM suggested) noexcept;

} // namespace tarnix
