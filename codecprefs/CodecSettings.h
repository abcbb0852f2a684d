// The three codecs whose defaults this program edits, and where in each
// codec's library file the settings lie. The offsets fit the codec builds
// they were taken from; the same offsets hold in all three files.
#pragma once

#include <array>
#include <cstdint>

namespace codecprefs {

constexpr int kCodecCount = 3;

struct TCodecEntry {
    const wchar_t* Caption;  // the caption of the codec's choice in the window
    const char* FileName;    // the library file in the system directory
};

// Indexed by codec index (0 to 2), the index every operation here uses.
constexpr std::array<TCodecEntry, kCodecCount> kCodecs = {{
    {L"Microsoft MPEG-4 Video Codec V1/V2/V3", "mpg4c32.dll"},
    {L"DivX ;-) MPEG-4 DVD Video Codec (Low Motion)", "DivXc32.dll"},
    {L"DivX ;-) MPEG-4 DVD Video Codec (Fast Motion)", "DivXc32f.dll"},
}};

// Byte offsets from the start of a codec file.
constexpr unsigned kDataRateOffset = 2757;     // hex AC5: 2 bytes, low byte first
constexpr unsigned kCompressionOffset = 7848;  // hex 1EA8: 0 (smoothness) to 100 (crispness)
constexpr unsigned kKeyFrameOffset = 7855;     // hex 1EAF: seconds between keyframes
// A file must reach past the last setting; a shorter one is not a codec
// build these offsets fit, and writing there would lengthen it.
constexpr unsigned kMinCodecFileSize = kKeyFrameOffset + 1;

// The four setting bytes of one codec file, as stored.
struct TCodecSettings {
    std::uint8_t DataRateLow = 0;   // offset 2757: low 8 bits of the fraction
    std::uint8_t DataRateHigh = 0;  // offset 2758: exponent * 16 + top 4 fraction bits
    std::uint8_t Compression = 0;
    std::uint8_t KeyFrame = 0;
};

} // namespace codecprefs
