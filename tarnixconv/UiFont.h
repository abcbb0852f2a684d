// The font of the converter's windows: "Times New Roman", 12 pixels high at
// 96 DPI, in proportion at other DPIs (the windows' layouts are scaled the
// same way, tarnix/TDpiScale.h).
#pragma once

#include <tarnix/TDpiScale.h>
#include <tarnix/UniqueHandle.h>

#include <windows.h>

namespace tarnix {

inline constexpr wchar_t kFormFontFace[] = L"Times New Roman";
// Negative: the height of the characters themselves, without the leading;
// at 96 DPI.
inline constexpr LONG kFormFontHeight = -12;

// The form font for windows at `dpi`.
ScopedGdiObject CreateFormFont(UINT dpi = kLayoutDpi);

// Gives `font` to the window and every child of it.
void SetFontOfChildren(HWND window, HGDIOBJ font);

// A window moved to another display scale: the form font for `scale` goes
// to the window and its children, and then replaces `font` (the controls
// take the new font before the old one goes). False, with the old font
// left in place, when the new one cannot be made.
bool ReplaceFormFont(HWND window, const TDpiScale& scale, ScopedGdiObject& font);

} // namespace tarnix
