// The text of a window: a top-level window's caption, a control's text (an
// edit's contents, a button's or label's caption).
#pragma once

#include <windows.h>

#include <string>

namespace tarnix {

// The whole text, however long, as UTF-16; empty for a window without text
// and for a null or destroyed window.
std::wstring WindowText(HWND window);

} // namespace tarnix
