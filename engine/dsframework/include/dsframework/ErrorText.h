// The text of a failing result code, for the messages of the reader's
// exceptions.
#pragma once

#include <windows.h>

#include <string>

namespace tarnix {

// Empty for a success code. For a failure, the system's message for the code
// (FormatMessageA, the user's default language, at most 256 characters),
// without its final line breaks; when the system has none, "不明なエラー (%x)"
// with the code as eight upper-case hexadecimal digits.
//
// The system's text comes in the ANSI code page and is widened here; the
// result is UTF-16 so that the Japanese fallback text survives whatever the
// ANSI code page is, on its way into the program's exceptions.
std::wstring ErrorText(HRESULT code);

} // namespace tarnix
