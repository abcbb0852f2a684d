#include "ProgressText.h"

#include <tarnix/Format.h>

#include <charconv>

namespace tarnix {

namespace {

constexpr int kProgressDecimals = 2;

} // namespace

std::wstring FormatProgress(std::wstring_view pattern, double value, std::wstring_view decimalSeparator)
{
    // to_chars does not look at the C runtime's locale; the user's
    // separator goes in afterwards.
    char digits[64];
    const auto written =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, kProgressDecimals);
    std::wstring number;
    for (const char* p = digits; p != written.ptr; ++p) {
        if (*p == '.')
            number += decimalSeparator;
        else
            number += wchar_t(*p);
    }
    return FormatWith(L'f', pattern, {number});
}

} // namespace tarnix
