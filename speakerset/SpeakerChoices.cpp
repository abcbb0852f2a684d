#include "SpeakerChoices.h"

namespace speakerset {

std::optional<std::size_t> ChoiceForPair(const TSpeakerPair& stored)
{
    for (std::size_t i = 0; i < kChoiceCount; ++i) {
        if (kSpeakerChoices[i].pair == stored)
            return i;
    }
    return std::nullopt;
}

TSpeakerPair PairForChecked(const std::array<bool, kChoiceCount>& checked)
{
    // The group keeps at most one box checked; should more ever be, every
    // checked one is taken in turn and the last in table order stays.
    TSpeakerPair result = kPairWhenNothingChecked;
    for (std::size_t i = 0; i < kChoiceCount; ++i) {
        if (checked[i])
            result = kSpeakerChoices[i].pair;
    }
    return result;
}

} // namespace speakerset
