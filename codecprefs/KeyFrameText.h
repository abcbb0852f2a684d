// Reading the keyframe field's text as a number.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace codecprefs {

// The 32-bit signed integer that the text stands for: leading blanks, then
// an optional "+" or "-" and decimal digits, or "$" and hexadecimal digits,
// and nothing after. Hexadecimal numbers take all 32 bits ("$FFFFFFFF" is
// -1). Anything else, the empty text and numbers that do not fit included,
// is not a number.
std::optional<std::int32_t> ParseKeyFrameText(std::wstring_view text);

} // namespace codecprefs
