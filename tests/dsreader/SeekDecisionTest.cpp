// The reader's seek decisions on their own, with the cases the reader's
// contract names (frames 100, 101 queued, reads of 5, 109 and 112).
#include "SeekDecision.h"

#include <gtest/gtest.h>

namespace tarnix::position {
namespace {

TSampleData Sample(int64_t position, bool firstAfterStart = false, bool atFirstPosition = false)
{
    TSampleData sample;
    sample.Position = position;
    sample.Count = 1;
    sample.FirstAfterStart = firstAfterStart;
    sample.AtFirstPosition = atFirstPosition;
    return sample;
}

constexpr int64_t kTolerance = 10;

TEST(SeekDecision, PictureReadsSeekOnlyBehindOrFarAhead)
{
    const TSampleData current = Sample(100);
    const TSampleData next = Sample(101);
    struct Case {
        int64_t frame;
        bool seeks;
    } cases[] = {{100, false}, {101, false}, {109, false}, {111, false}, {112, true}, {99, true}, {5, true}};
    for (const Case& c : cases)
        EXPECT_EQ(PictureNeedsSeek(&current, &next, c.frame, 0, kTolerance), c.seeks) << c.frame;
    EXPECT_TRUE(PictureNeedsSeek(nullptr, &next, 100, 0, kTolerance)) << "nothing to stand on";
    EXPECT_FALSE(PictureNeedsSeek(&current, nullptr, 500, 0, kTolerance)) << "the last picture stands for the rest";
}

TEST(SeekDecision, FirstPictureAfterASeekStandsForEarlierFramesOnlyWhenAimedNoLater)
{
    const TSampleData first = Sample(50, true);
    // The first picture after a seek: frames after it read on; its own
    // frame, and frames before it that the seek was aimed past, seek again
    // (a seek always aims before the wanted frame); frames before it that
    // the seek was for are shown by it.
    EXPECT_FALSE(PictureNeedsSeek(&first, nullptr, 51, 51, kTolerance));
    EXPECT_TRUE(PictureNeedsSeek(&first, nullptr, 50, 52, kTolerance));
    EXPECT_TRUE(PictureNeedsSeek(&first, nullptr, 48, 52, kTolerance));
    EXPECT_FALSE(PictureNeedsSeek(&first, nullptr, 48, 48, kTolerance));
    // The stream's very first picture stands for everything before it.
    const TSampleData streamFirst = Sample(2, true, true);
    EXPECT_FALSE(PictureNeedsSeek(&streamFirst, nullptr, 0, 0, kTolerance));
}

TEST(SeekDecision, SoundReadsSeekBehindTheCurrentPacket)
{
    const TSampleData current = Sample(44100);
    const TSampleData next = Sample(45252);
    EXPECT_FALSE(SoundNeedsSeek(&current, &next, 44100, 0, 11025)) << "its own first sample";
    EXPECT_TRUE(SoundNeedsSeek(&current, &next, 44099, 0, 11025));
    EXPECT_FALSE(SoundNeedsSeek(&current, &next, 45252 + 11025, 0, 11025));
    EXPECT_TRUE(SoundNeedsSeek(&current, &next, 45252 + 11026, 0, 11025));
    const TSampleData afterSeek = Sample(40000, true);
    EXPECT_FALSE(SoundNeedsSeek(&afterSeek, nullptr, 39000, 38000, 11025)) << "gap before the first packet: silence";
    EXPECT_TRUE(SoundNeedsSeek(&afterSeek, nullptr, 39000, 39500, 11025));
}

TEST(SeekDecision, PictureWalkStopsOnTheLastSampleAtOrBeforeTheFrame)
{
    EXPECT_TRUE(PictureStepsPast(Sample(10), Sample(11), 11));
    EXPECT_TRUE(PictureStepsPast(Sample(10), Sample(11), 15));
    EXPECT_FALSE(PictureStepsPast(Sample(10), Sample(12), 11));
    EXPECT_TRUE(PictureStepsPast(Sample(10), Sample(12), 9)) << "a later picture never stands for an earlier frame";
    EXPECT_FALSE(PictureStepsPast(Sample(10, true), Sample(12), 9)) << "unless it is the first after a seek";
}

TEST(SeekDecision, LandingsAndTheGrowingLead)
{
    const TSampleData early = Sample(90), onTheFrame = Sample(100), streamFirst = Sample(100, true, true);
    EXPECT_TRUE(SeekLandedWell(&early, 100, 1));
    EXPECT_FALSE(SeekLandedWell(&onTheFrame, 100, 1));
    EXPECT_TRUE(SeekLandedWell(&streamFirst, 100, 1));
    EXPECT_FALSE(SeekLandedWell(nullptr, 100, 1));
    const TSampleData late = Sample(117);
    // Aimed at 99 for 100 (lead 1), landed on 117: the next lead puts the
    // same landing before 100.
    EXPECT_EQ(GrownLead(1, &late, 99, 15, 300, -1), 19);
    EXPECT_EQ(GrownLead(1, nullptr, 99, 15, 300, -1), 16) << "only the end came: at least endStep more";
    EXPECT_EQ(GrownLead(200, nullptr, 99, 15, 300, -1), 300) << "never above the limit";
    // Aimed at 90 with a lead of 26 after a landing on 117 at an aim of 92:
    // the landing stayed, so two frames more would only land there again.
    EXPECT_EQ(GrownLead(26, &late, 90, 15, 300, 117), 52) << "the same landing again: the lead doubles";
    EXPECT_EQ(GrownLead(26, &late, 90, 15, 300, 116), 28) << "a landing that moved keeps the plain rule";
    EXPECT_EQ(GrownLead(200, &late, 90, 15, 300, 117), 300) << "never above the limit";
}

} // namespace
} // namespace tarnix::position
