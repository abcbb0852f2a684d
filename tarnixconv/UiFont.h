// The font of the converter's windows: "Times New Roman", 12 pixels high,
// the same size whatever the screen's resolution (the windows are laid out
// in pixels and are not scaled).
#pragma once

#include <tarnix/UniqueHandle.h>

#include <windows.h>

namespace tarnix {

inline constexpr wchar_t kFormFontFace[] = L"Times New Roman";
// Negative: the height of the characters themselves, without the leading.
inline constexpr LONG kFormFontHeight = -12;

ScopedGdiObject CreateFormFont();

// Gives `font` to the window and every child of it.
void SetFontOfChildren(HWND window, HGDIOBJ font);

} // namespace tarnix
