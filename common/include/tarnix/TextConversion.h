// Every conversion between the programs' UTF-16 text and 8-bit text, in one
// place. The user interface is UTF-16 throughout; 8-bit text comes from and
// goes to the places that fix it: ANSI (the system's code page, CP_ACP) for
// the plug-in records and calls, the registry's plug-in paths and the
// DirectShow framework's names, UTF-8 for the text of std::exception.
//
// The variants differ in what happens to a character that the other side
// cannot represent, so each caller picks the one its data needs:
//
//   ExactAnsi       UTF-16 -> ANSI; no best-fit look-alikes and no default
//                   character: the conversion fails instead. For paths and
//                   names that must name the same thing after the trip.
//   LenientAnsi     UTF-16 -> ANSI the platform's way: best-fit look-alikes
//                   ("Ā" -> "A") and the default character ("?") stand in.
//   FromAnsi        ANSI -> UTF-16. Never fails: a byte the code page has no
//                   character for becomes the platform's stand-in.
//   FromAnsiField   ANSI -> UTF-16 from a fixed-size char array: the text
//                   ends at the first NUL or at the end of the array.
//   ToWideField     ANSI -> a fixed-size wchar_t array, NUL-terminated; a
//                   text that does not fit is written as the empty string.
//   FromUtf8/ToUtf8 UTF-8 <-> UTF-16; malformed input becomes U+FFFD.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarnix::text {

// The ANSI spelling of text, exactly, or nothing when some character has
// none. The empty text converts to the empty string.
std::optional<std::string> ExactAnsi(std::wstring_view text);

std::string LenientAnsi(std::wstring_view text);

std::wstring FromAnsi(std::string_view text);

std::wstring FromAnsiField(const char* field, size_t size);

template <size_t N>
std::wstring FromAnsiField(const char (&field)[N])
{
    return FromAnsiField(field, N);
}

// Writes text (up to its first NUL) and a terminating NUL into field of
// size wide characters. Characters after the terminator stay as they were,
// unless the text does not fit: then the whole field is cleared. Nothing
// happens for a field of size 0.
void ToWideField(std::string_view text, wchar_t* field, size_t size) noexcept;

template <size_t N>
void ToWideField(std::string_view text, wchar_t (&field)[N]) noexcept
{
    ToWideField(text, field, N);
}

std::wstring FromUtf8(std::string_view text);
std::string ToUtf8(std::wstring_view text);

} // namespace tarnix::text
