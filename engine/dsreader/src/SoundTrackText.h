// How a sound track of a file is named where the user chooses one: its
// number (counted from 1), the coding when the platform shows it, the rate,
// the channels and the language where the platform says it:
// "2: AC-3 48000 Hz 5.1 (English)". No Windows call.
#pragma once

#include <cstdint>
#include <string>

namespace tarnix {

struct TSoundTrackFacts {
    uint16_t FormatTag = 0;  // WAVEFORMATEX's (the extensible form's sub-format), 0 for unknown
    uint32_t Rate = 0;       // samples per second, 0 for unknown
    uint16_t Channels = 0;   // 0 for unknown
    std::wstring Language;   // the language's name, empty for unknown
};

// `number` counts from 1.
std::wstring SoundTrackText(int number, const TSoundTrackFacts& facts);

} // namespace tarnix
