// The export's status texts: "%f" is the value with two digits after the
// decimal separator of the user's locale, "%%" a percent sign ("Export
// Video... %f%%" with 12.5 gives "12.50%" after the text).
#pragma once

#include <string>
#include <string_view>

namespace tarnix {

// Fills `pattern`; no windows.h, the separator is passed in.
std::wstring FormatProgress(std::wstring_view pattern, double value, std::wstring_view decimalSeparator);

// The user's decimal separator (LOCALE_SDECIMAL), "." when it cannot be had.
std::wstring UserDecimalSeparator();

} // namespace tarnix
