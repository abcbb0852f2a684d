// One progress for a job's video and sound: the weighing by bytes, and the
// export's numeric progress beside its status texts.
#include "ExportJobFixture.h"
#include "export/JobProgress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

using namespace tarnix;
using namespace tarnix::test;

namespace {

struct WeighCase {
    const char* name;
    uint64_t videoBytes, audioBytes;
    double videoFraction, expectedVideo;  // the job at that part of the video
    double audioFraction, expectedAudio;  // ... and at that part of the sound
};

std::ostream& operator<<(std::ostream& os, const WeighCase& c) { return os << c.name; }

class JobProgressWeighTest : public ::testing::TestWithParam<WeighCase> {};

TEST_P(JobProgressWeighTest, EachPartTakesItsShareOfTheBytes)
{
    const WeighCase& c = GetParam();
    const TJobProgress p(c.videoBytes, c.audioBytes);
    EXPECT_DOUBLE_EQ(p.Video(c.videoFraction), c.expectedVideo);
    EXPECT_DOUBLE_EQ(p.Audio(c.audioFraction), c.expectedAudio);
    // The sound starts where the video ends, and the job ends at 1.
    EXPECT_DOUBLE_EQ(p.Video(1.0), p.Audio(0.0));
    EXPECT_DOUBLE_EQ(p.Audio(1.0), 1.0);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, JobProgressWeighTest,
    ::testing::Values(
        // 99 MB of pictures, 1 MB of sound: the sound is the last 1 %.
        WeighCase{"MostlyPictures", 99'000'000, 1'000'000, 0.5, 0.495, 0.5, 0.995},
        WeighCase{"EvenShares", 1000, 1000, 0.5, 0.25, 0.5, 0.75},
        // Reference frames are small: the sound is most of the job.
        WeighCase{"ReferenceFramesAndSound", 40 * 250, 990'000, 1.0, 0.01, 0.5, 0.505},
        WeighCase{"VideoOnly", 5000, 0, 0.3, 0.3, 0.7, 1.0},
        WeighCase{"SoundOnly", 0, 5000, 0.3, 0.0, 0.7, 0.7},
        WeighCase{"NothingToWrite", 0, 0, 0.4, 0.4, 0.0, 1.0},
        // Beyond the ends, and no number at all, count as the nearest end.
        WeighCase{"OutOfRange", 1000, 3000, 1.5, 0.25, -0.5, 0.25},
        WeighCase{"NotANumber", 1000, 3000, kNaN, 0.0, kNaN, 0.25},
        // Beyond 4 GiB the shares are still right.
        WeighCase{"LargerThan4GiB", 30'000'000'000ull, 10'000'000'000ull, 0.5, 0.375, 0.5, 0.875}),
    [](const auto& info) { return std::string(info.param.name); });

class ExportProgressTest : public ExportJobFixture {};

// Through the real export with the test-pattern plug-in, every step
// reported (the clock advances past the interval at every look): the
// numeric progress rises from the first picture to the last sample and
// never goes down, the sound starts at the video's share of the bytes, and
// each value comes with its status text.
TEST_F(ExportProgressTest, VideoThenSoundIsOneRisingProgress)
{
    struct Case {
        const char* name;
        bool reference;
    };
    for (const Case c : {Case{"Plain", false}, Case{"Reference", true}}) {
        SCOPED_TRACE(c.name);
        statuses.clear();
        testpattern::Pattern pattern = Video(32, 24, 20);
        AddAudio(pattern, 8000, 2, 16, 40000);  // 160000 bytes, 10 chunks of at most 65536
        uint32_t now = 0;
        hooks.TickCount = [&] { return now += 1000; };
        struct Sample {
            double value;
            size_t statuses;  // how many status texts had come before it
        };
        std::vector<Sample> samples;
        hooks.Progress = [&](double v) { samples.push_back({v, statuses.size()}); };
        ASSERT_EQ(Run(Job(Source(pattern, std::wstring(L"p") + (c.reference ? L"r" : L"p") + L".tpat"), true, true,
                          c.reference)),
                  L"");
        ASSERT_FALSE(samples.empty());
        // One value before each progress status (not before "Open File...").
        EXPECT_EQ(samples.size() + 1, statuses.size());
        for (size_t i = 1; i < samples.size(); ++i)
            EXPECT_GE(samples[i].value, samples[i - 1].value) << i;
        EXPECT_GT(samples.front().value, 0.0);
        EXPECT_DOUBLE_EQ(samples.back().value, 1.0);

        // Plain pictures: 20 of 32 x 24 at 3 bytes a pixel (rows of 96
        // bytes, no padding).
        const double videoBytes = 20 * 32.0 * 3 * 24;
        // The value given with the first sound status.
        size_t firstAudio = 0;
        while (firstAudio < samples.size() && statuses[samples[firstAudio].statuses].find(L"Export Audio") != 0)
            ++firstAudio;
        ASSERT_LT(firstAudio, samples.size());
        ASSERT_GT(firstAudio, 0u);
        const double lastVideo = samples[firstAudio - 1].value;
        if (!c.reference) {
            const double share = videoBytes / (videoBytes + 160000.0);
            EXPECT_NEAR(lastVideo, share, 1e-9);
            // The first chunk: 16384 sample frames of 40000.
            EXPECT_NEAR(samples[firstAudio].value, share + (1 - share) * 16384.0 / 40000.0, 1e-9);
        } else {
            // Reference frames are a few dozen bytes each, far less than
            // the sound.
            EXPECT_LT(lastVideo, 0.05);
            EXPECT_GT(samples[firstAudio].value, lastVideo);
        }
    }
}

} // namespace
