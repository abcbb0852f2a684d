// The seven speaker layouts the decoder knows, with the pair of registry
// values that stands for each, and the two translations between a stored
// pair and the dialog's choice. No Windows calls here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace speakerset {

// The two values the decoder keeps: "AUDIO" and "AUDIOCHAN".
struct TSpeakerPair {
    std::uint32_t audio = 0;
    std::uint32_t audioChan = 0;

    friend bool operator==(const TSpeakerPair&, const TSpeakerPair&) = default;
};

// What the store reports when the decoder's key is not there (or cannot be
// opened): the decoder's own default, stereo.
inline constexpr TSpeakerPair kPairWhenKeyMissing{1, 1};
// What OK writes when no choice is checked.
inline constexpr TSpeakerPair kPairWhenNothingChecked{1, 1};

struct TSpeakerChoice {
    const wchar_t* caption;
    TSpeakerPair pair;
    int left;  // place inside the group box
    int top;
};

inline constexpr std::size_t kChoiceCount = 7;

// In the order in which a stored pair is matched and the checked choice is
// looked for.
inline constexpr std::array<TSpeakerChoice, kChoiceCount> kSpeakerChoices{{
    {L"Mono", {0, 0}, 32, 16},
    {L"Stereo", {1, 1}, 32, 40},
    {L"DolbySC", {2, 1}, 32, 64},
    {L"3DAudio", {3, 1}, 32, 88},
    {L"4Speaker", {4, 3}, 184, 16},
    {L"6Speaker", {5, 4}, 184, 40},
    {L"SPDIF", {6, 7}, 184, 64},
}};

// Indexes into kSpeakerChoices in the order the radio boxes are created:
// "Stereo" comes first, so it leads the group and takes the first Tab stop.
inline constexpr std::array<std::size_t, kChoiceCount> kCreationOrder{1, 0, 2, 3, 4, 5, 6};

// The choice whose pair equals `stored`; none for a pair outside the table.
std::optional<std::size_t> ChoiceForPair(const TSpeakerPair& stored);

// The pair to write for the boxes' checked states (indexed as
// kSpeakerChoices): the last checked choice in table order wins, and with
// none checked the result is kPairWhenNothingChecked.
TSpeakerPair PairForChecked(const std::array<bool, kChoiceCount>& checked);

} // namespace speakerset
