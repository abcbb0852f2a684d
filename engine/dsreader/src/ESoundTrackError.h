// The open asked for a sound track that the file does not have, or that
// the platform cannot give: the reader refuses the whole file then, and its
// message (NoSuchSoundTrackText) goes to the host as the open's failure
// reason, instead of a conversion without the sound the user chose.
#pragma once

#include "EDSGetSampleError.h"

#include <string>

namespace tarnix {

class ESoundTrackError : public EDSGetSampleError {
public:
    using EDSGetSampleError::EDSGetSampleError;
};

// The platform's splitter shows the file's sound tracks in an order of its
// own, so that the track the user chose cannot be found among them.
inline std::wstring SoundTracksInNoOrderText(int track)
{
    return L"sound track " + std::to_wstring(track + 1) +
           L" cannot be chosen: the system's splitter gives the file's sound tracks in no fixed order";
}

// The splitter shows the track but it connects to no decoder.
inline std::wstring SoundTrackUndecodableText(int track)
{
    return L"sound track " + std::to_wstring(track + 1) + L" of the file cannot be decoded";
}

} // namespace tarnix
