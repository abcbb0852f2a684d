#include "KeyFrameText.h"

namespace codecprefs {

namespace {

int DigitValue(wchar_t c, int radix)
{
    int d = -1;
    if (c >= L'0' && c <= L'9')
        d = c - L'0';
    else if (c >= L'A' && c <= L'F')
        d = c - L'A' + 10;
    else if (c >= L'a' && c <= L'f')
        d = c - L'a' + 10;
    return d < radix ? d : -1;
}

} // namespace

std::optional<std::int32_t> ParseKeyFrameText(std::wstring_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == L' ')
        ++i;

    bool negative = false;
    int radix = 10;
    // Magnitudes allowed: decimal up to 2^31 (only with a minus sign), a
    // hexadecimal number up to 2^32 - 1 as the bit pattern.
    std::uint64_t limit = 0x7FFFFFFF;
    if (i < text.size() && text[i] == L'$') {
        radix = 16;
        limit = 0xFFFFFFFF;
        ++i;
    } else if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        if (negative)
            limit = 0x80000000;
        ++i;
    }

    if (i == text.size())
        return std::nullopt;  // no digits
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        int d = DigitValue(text[i], radix);
        if (d < 0)
            return std::nullopt;
        value = value * radix + d;
        if (value > limit)
            return std::nullopt;
    }
    const std::uint32_t bits = static_cast<std::uint32_t>(negative ? 0u - value : value);
    return static_cast<std::int32_t>(bits);
}

} // namespace codecprefs
