// The arithmetic that numbers grabbed samples and places two streams on a
// common origin.
#include <tarnix/FloatingPoint.h>
#include "SamplePosition.h"

#include <gtest/gtest.h>

namespace tarnix::position {
namespace {

class SamplePosition : public ::testing::Test {
protected:
    TExtendedPrecision precision;
};

TEST_F(SamplePosition, StreamTimeGivesTheNearestUnitWithAHalfGoingDown)
{
    struct Case {
        int64_t time;
        long double rate;
        int64_t position;
    } cases[] = {
        {0, 25, 0},
        {400000, 25, 1},
        {399999, 25, 1},          // just before frame 1 starts: nearest is 1
        {200000, 25, 0},          // exactly half a frame: down
        {200001, 25, 0},          // the bias is 0.49999: a hair over half still goes down
        {200005, 25, 1},
        {5400000, 25, 13},        // 13.5 frames, the start of an MPEG-1 file on this platform
        {10000000, 44100, 44100},
        {232199, 44100, 1024},    // a 1024-sample packet's end, as Wine stamps it
        {333667, 10000000.0L / 333667, 1},
        {-399999, 25, 0},         // a frame that began before a seek point
    };
    for (const Case& c : cases)
        EXPECT_EQ(FromStreamTime(c.time, c.rate), c.position) << c.time << " at " << double(c.rate);
}

TEST_F(SamplePosition, MediaStartIsTakenOnlyWhereItNamesTheSameUnit)
{
    struct Case {
        int64_t mediaStart, streamTime;
        long double rate;
        bool agrees;
    } cases[] = {
        {1, 400000, 25, true},          // a splitter that counts media times in frames
        {100, 40000000, 25, true},
        {400000, 400000, 25, false},    // Wine: media times hold the stream times
        {0, 0, 25, true},               // the very start: both 0
        {0, 400000, 25, false},         // a media time restarting at 0 after a seek
        {44100, 10000000, 44100, true},
        {10000000, 10000000, 44100, false},
        {2, 400000, 25, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MediaStartAgrees(c.mediaStart, c.streamTime, c.rate), c.agrees)
            << c.mediaStart << " / " << c.streamTime;
}

TEST_F(SamplePosition, AudioPacketsJoinARunWithinATenthOfASecond)
{
    EXPECT_TRUE(ContinuesAudioRun(1024, 1024, 44100));
    EXPECT_TRUE(ContinuesAudioRun(1024, 1023, 44100));
    EXPECT_TRUE(ContinuesAudioRun(1024, 1024 + 4409, 44100));   // 0.09998 s apart
    EXPECT_FALSE(ContinuesAudioRun(1024, 1024 + 4411, 44100));  // over 0.1 s: a new run
    EXPECT_FALSE(ContinuesAudioRun(5000, 500, 44100));
}

TEST_F(SamplePosition, LengthIsAtLeastOneUnit)
{
    EXPECT_EQ(StreamLength(25, 4.0), 100);
    EXPECT_EQ(StreamLength(44100, 4.0), 176400);
    EXPECT_EQ(StreamLength(25, 3.9597), 99);
    EXPECT_EQ(StreamLength(25, 3.995), 100);  // 99.875 + 0.25
    EXPECT_EQ(StreamLength(25, 3.985), 99);   // 99.625 + 0.25
    EXPECT_EQ(StreamLength(25, 0), 1);
    EXPECT_EQ(StreamLength(30, 0.001), 1);
}

TEST_F(SamplePosition, SeekOffsetCutsToWholeTimeUnits)
{
    EXPECT_EQ(SeekOffset(2.0L), 20000000);
    EXPECT_EQ(SeekOffset(0.0L), 0);
    EXPECT_EQ(SeekOffset(100.0L / 25), 40000000);
}

TEST_F(SamplePosition, SeekSecondsCutToTheFirstTimeUnitOfThePosition)
{
    struct Case {
        int64_t position;
        long double rate;
        int64_t units;  // what the graph makes of the seconds, cutting
    } cases[] = {
        {3, 25, 1200000},
        {0, 25, 0},
        {99, 25, 39600000},
        {30000, 44100, 6802722},  // sample 30000 starts at 6802721.09
        {44100, 44100, 10000000},
        {1, 48000, 209},          // 208.33
        {7, 10000000.0L / 333667, 2335669},
    };
    for (const Case& c : cases) {
        const double seconds = SeekSeconds(c.position, c.rate);
        EXPECT_EQ(static_cast<int64_t>(seconds * 10000000), c.units) << c.position;
        EXPECT_EQ(static_cast<int64_t>(seconds * 10000000 + 0.5), c.units) << c.position << ", rounding";
    }
}

TEST_F(SamplePosition, CommonOriginIsTheEarlierStartInUnitsOfTheSlowerStream)
{
    struct Case {
        int64_t videoFirst;
        long double videoRate;
        int64_t audioFirst;
        long double audioRate;
        int64_t videoStart, audioStart;
    } cases[] = {
        {0, 25, 0, 44100, 0, 0},
        {0, 25, 22050, 44100, 0, 0},              // audio half a second late: both start at 0
        {13, 25, 23814, 44100, 13, 22932},        // MPEG-1 on this platform: 0.52 s and 0.54 s
        {50, 25, 22050, 44100, 12, 21168},        // video 2 s late, audio 0.5 s: 0.48 s, cut to a frame
        {60, 50, 48000, 48000, 50, 48000},
        {12, 24, 24000, 48000, 12, 24000},
        // MPEG-2 at 29.97 fps with AC-3 in a program stream: the sound at
        // 0.5280 s, 15.82 frames, starts in the first picture's frame (16,
        // 0.5334 s), not a frame before it.
        {16, 30000.0L / 1001, 25345, 48000, 16, 25625},
        {16, 30000.0L / 1001, 24745, 48000, 15, 24024},  // 15.45 frames: the frame before
    };
    for (const Case& c : cases) {
        const TStreamOrigin origin = CommonOrigin(c.videoFirst, c.videoRate, c.audioFirst, c.audioRate);
        EXPECT_EQ(origin.VideoStart, c.videoStart) << c.videoFirst << "/" << c.audioFirst;
        EXPECT_EQ(origin.AudioStart, c.audioStart) << c.videoFirst << "/" << c.audioFirst;
    }
}

TEST_F(SamplePosition, WithThePicturesTimeTheSoundStartsAtTheFirstPicture)
{
    struct Case {
        int64_t videoFirst, videoFirstTime;
        long double videoRate;
        int64_t audioFirst;
        long double audioRate;
        int64_t videoStart, audioStart;
    } cases[] = {
        {0, 0, 25, 0, 44100, 0, 0},
        {0, 0, 25, 22050, 44100, 0, 0},                 // sound half a second late
        {13, 5400000, 25, 23814, 44100, 13, 23814},     // an MPEG program stream: picture and sound at 0.54 s
        {13, 5400000, 25, 25920, 48000, 13, 25920},     // the same with 48 kHz sound
        {1, 460000, 25, 4096, 44100, 1, 2029},          // ASF: picture at 46 ms, sound at 92.9 ms
        {13, 5400000, 25, 23333, 44100, 13, 22932},     // the sound first: as without the picture's time
        {50, 20000000, 25, 22050, 44100, 12, 21168},
        {12, 5000000, 24, 24000, 48000, 12, 24000},
    };
    for (const Case& c : cases) {
        const TStreamOrigin origin = CommonOrigin(c.videoFirst, c.videoFirstTime, c.videoRate, c.audioFirst, c.audioRate);
        EXPECT_EQ(origin.VideoStart, c.videoStart) << c.videoFirstTime << "/" << c.audioFirst;
        EXPECT_EQ(origin.AudioStart, c.audioStart) << c.videoFirstTime << "/" << c.audioFirst;
    }
}

TEST_F(SamplePosition, FrameDurationsGiveTheExactRateTheyAreTheRoundingOf)
{
    struct Case {
        int64_t duration;
        uint32_t numerator, denominator;  // 0/0: none
    } cases[] = {
        {333333, 30, 1},       {333334, 30, 0},  // 333334 is no rounding of 30 (333333.3)
        {333667, 30000, 1001}, {333666, 0, 0},   {417083, 24000, 1001}, {166833, 60000, 1001},
        {400000, 25, 1},       {416667, 24, 1},  {200000, 50, 1},       {166667, 60, 1},
        {800000, 25, 2},       {10000000, 1, 1}, {345678, 0, 0},        {0, 0, 0},
        {-400000, 0, 0},       {1, 10000000, 1},
    };
    for (const Case& c : cases) {
        const TFrameRate rate = ExactFrameRate(c.duration);
        EXPECT_EQ(rate.Denominator, c.denominator) << c.duration;
        EXPECT_EQ(rate.Numerator, c.denominator ? c.numerator : 0u) << c.duration;
    }
}

} // namespace
} // namespace tarnix::position
