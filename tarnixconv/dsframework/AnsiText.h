// Conversions between the ANSI code page, in which the framework keeps pin
// and filter names, and the wide strings of the DirectShow interfaces.
#pragma once

#include <cstddef>
#include <string>

namespace tarnix {

std::wstring AnsiToWide(const std::string& text);
// A null text converts to the empty string.
std::string WideToAnsi(const wchar_t* text);

// Writes `text` with its terminating NUL into `buffer` of `capacity` wide
// characters; a text that needs more room is written as the empty string.
void AnsiToWideBuffer(const std::string& text, wchar_t* buffer, size_t capacity) noexcept;

} // namespace tarnix
