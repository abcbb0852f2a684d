// The table's two translations: a stored pair to the choice to check, and
// the checked boxes to the pair to store.
#include "SpeakerChoices.h"

#include <gtest/gtest.h>

using namespace speakerset;

TEST(SpeakerChoices, EveryChoiceRoundTripsThroughItsPair)
{
    for (std::size_t i = 0; i < kChoiceCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ChoiceForPair(kSpeakerChoices[i].pair), i);
        std::array<bool, kChoiceCount> checked{};
        checked[i] = true;
        EXPECT_EQ(PairForChecked(checked), kSpeakerChoices[i].pair);
    }
}

TEST(SpeakerChoices, PairsOutsideTheTableMatchNothing)
{
    // Near misses: one half of a real pair with the other half wrong.
    const TSpeakerPair outside[] = {{6, 1}, {1, 0}, {0, 1}, {4, 4}, {5, 3}, {7, 6}, {1, 3}, {0xFFFFFFFF, 1}};
    for (const TSpeakerPair& pair : outside) {
        SCOPED_TRACE(testing::Message() << pair.audio << "," << pair.audioChan);
        EXPECT_FALSE(ChoiceForPair(pair).has_value());
    }
}

TEST(SpeakerChoices, NothingCheckedGivesStereoPair)
{
    EXPECT_EQ(PairForChecked({}), (TSpeakerPair{1, 1}));
}
