// What a job's status says its partial file holds, when a Stop or a
// failure ends the export after it began writing: the frames (or audio
// samples) in the file, read back from the file, of the source's.
#include "AviReader.h"
#include "ExportJobFixture.h"
#include "ExportTestSupport.h"

#include <gtest/gtest.h>

using namespace tarnix;
using namespace tarnix::test;

namespace {

struct StopCase {
    const char* what;
    int stopAtStep;        // the AbortRequested call that says yes (0: none)
    bool audioPhase;       // the stop comes during the audio
    const wchar_t* where;  // the text's start
};

const StopCase kCases[] = {
    {"stop during the video", 6, false, L"stopped at frame "},
    {"stop during the audio", 40 + 2, true, L"stopped at audio sample "},
};

class ExportStoppedTest : public ExportJobFixture {
};

} // namespace

TEST(ExportStoppedText, SaysFramesOrSamplesOfTheSource)
{
    EXPECT_EQ(StoppedAt(true, 120, 500), L"stopped at frame 120 of 500");
    EXPECT_EQ(StoppedAt(false, 44100, 88200), L"stopped at audio sample 44100 of 88200");
}

TEST_F(ExportStoppedTest, StopSaysWhatThePartialFileHolds)
{
    for (const StopCase& c : kCases) {
        SCOPED_TRACE(c.what);
        testpattern::Pattern pattern = Video(64, 48, 40);
        AddAudio(pattern, 8000, 1, 16, 80000);  // 10 s in chunks of 32768 samples: 3 steps
        const TConvertJobItem job = Job(Source(pattern), true, true, false);
        int steps = 0;
        uint32_t clock = 0;
        hooks.TickCount = [&] { return clock += 1000; };  // every step reports
        hooks.AbortRequested = [&] { return ++steps == c.stopAtStep; };
        std::wstring where;
        try {
            ExportJob(job, *list, hooks);
        } catch (const EExportStopped& stopped) {
            where = stopped.Where();
        }
        ExpectReleased(job.Output);
        AviReader r(job.Output);
        const uint32_t frames = r.streams.at(0).dwLength;
        const uint32_t samples = r.streams.at(1).dwLength;
        const std::wstring expected = c.audioPhase ? StoppedAt(false, samples, 80000) : StoppedAt(true, frames, 40);
        EXPECT_EQ(where, expected);
        EXPECT_EQ(where.rfind(c.where, 0), 0u) << Narrow(where);
        EXPECT_EQ(frames, c.audioPhase ? 40u : uint32_t(c.stopAtStep));
        EXPECT_EQ(samples, c.audioPhase ? 65536u : 0u);  // two chunks of 32768
    }
}
