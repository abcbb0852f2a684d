#include "ProgressText.h"

#include <charconv>

namespace tarnix {

namespace {

constexpr int kProgressDecimals = 2;

} // namespace

std::wstring FormatProgress(std::wstring_view pattern, double value, std::wstring_view decimalSeparator)
{
    std::wstring out;
    out.reserve(pattern.size() + 16);
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == L'%' && i + 1 < pattern.size()) {
            if (pattern[i + 1] == L'%') {
                out += L'%';
                ++i;
                continue;
            }
            if (pattern[i + 1] == L'f') {
                // to_chars does not look at the C runtime's locale; the
                // user's separator goes in afterwards.
                char digits[64];
                auto r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed,
                                       kProgressDecimals);
                for (char* p = digits; p != r.ptr; ++p) {
                    if (*p == '.')
                        out += decimalSeparator;
                    else
                        out += wchar_t(*p);
                }
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

} // namespace tarnix
