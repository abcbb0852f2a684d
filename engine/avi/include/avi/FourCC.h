// Four-character codes: up to four characters, the first in the lowest
// byte, a shorter text filled up with blanks ("vids", "TRNX", "wb" + ...).
#pragma once

#include <cstdint>
#include <string_view>

namespace tarnix {

constexpr uint32_t MakeFourCC(std::string_view text)
{
    uint32_t code = 0;
    for (size_t i = 0; i < 4; ++i) {
        const uint8_t c = i < text.size() ? uint8_t(text[i]) : uint8_t(' ');
        code |= uint32_t(c) << (8 * i);
    }
    return code;
}

static_assert(MakeFourCC("RIFF") == 0x46464952);
static_assert(MakeFourCC("ab") == 0x20206261);

} // namespace tarnix
