// The frame rate read from a movie's own header against what ffprobe
// reports for the same file made by ffmpeg.
#include "ContainerFrameRate.h"
#include "FileProbe.h"
#include "MovieFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace tarnix::test {
namespace {

// A row says only what ffmpeg is asked to make. The expected rate is not taken from `rate` but
// read back with ffprobe, so a row with "25" is checked against "25/1". `known` picks which of the
// two checks at the end of the loop applies.
struct RateCase {
    const char* name;
    const char* codec;
    const char* rate;       // ffmpeg's -r
    const char* container;  // ffmpeg's format name
    const wchar_t* fileName;
    bool known;             // the reader reads this container's rate
};

const RateCase kRateCases[] = {
    {"MJPEG AVI at 30000/1001", "mjpeg", "30000/1001", "avi", L"r.avi", true},
    {"MPEG-2 DVD program stream at 25", "mpeg2video", "25", "dvd", L"r.mpg", true},
    {"MPEG-1 program stream at 24000/1001", "mpeg1video", "24000/1001", "mpeg", L"r1.mpg", true},
    {"H.264 MP4 at 50", "libx264", "50", "mp4", L"r.mp4", true},
    {"H.264 QuickTime at 24", "libx264", "24", "mov", L"r.mov", true},
    {"H.264 Matroska at 25", "libx264", "25", "matroska", L"r.mkv", true},
    // H.264 in a program stream (as a transport stream is remuxed): the
    // sequence parameter set's timing.
    {"H.264 program stream at 30000/1001", "libx264", "30000/1001", "mpeg", L"rh.mpg", true},
    {"H.264 program stream at 50", "libx264", "50", "mpeg", L"rh50.mpg", true},
    {"VP8 WebM at 30000/1001", "libvpx", "30000/1001", "webm", L"r.webm", true},
    {"Ogg Theora at 25 (not read)", "libtheora", "25", "ogg", L"r.ogv", false},
};

TEST(ContainerFrameRate, IsTheRateFfprobeReports)
{
    for (const RateCase& c : kRateCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        MovieRecipe recipe;
        recipe.VideoCodec = c.codec;
        recipe.FrameRateText = c.rate;
        recipe.PixelFormat = "yuv420p";
        recipe.AudioCodec = "";
        recipe.Frames = 10;
        recipe.Container = c.container;
        const std::wstring path = MakeMovie(dir, c.fileName, recipe);
        // Only the first video stream is asked for, so exactly one entry must come back and index
        // 0 is the video.
        const ProbeResult probe = Ffprobe(path, "-select_streams v:0");
        ASSERT_TRUE(probe.ok);
        ASSERT_EQ(probe.streams.size(), 1u);
        const position::TFrameRate rate = ProbeFile(path, ReadContainerFrameRate, position::TFrameRate{});
        if (c.known) {
            // Compared as text, so numerator and denominator must both match: 50/2 would fail
            // against 25/1 although the value is the same.
            EXPECT_EQ(std::to_string(rate.Numerator) + "/" + std::to_string(rate.Denominator),
                      probe.streams[0].at("r_frame_rate"));
        } else {
            // A zero denominator means that no rate was found, so it has to be tested before the
            // fraction is used.
            EXPECT_EQ(rate.Denominator, 0u);
        }
    }
}

// Bad content and a path that was never created both end in the zero denominator that also marks a
// container whose rate is not read. The result alone does not tell these cases apart.
TEST(ContainerFrameRate, NoneForAFileThatIsNoMovie)
{
    TempDir dir;
    const std::wstring path = dir.File(L"text.avi");
    WriteFileBytes(path, "RIFF\x04\x00\x00\x00" "AVI LIST");
    EXPECT_EQ(ProbeFile(path, ReadContainerFrameRate, position::TFrameRate{}).Denominator, 0u);
    EXPECT_EQ(ProbeFile(dir.File(L"missing.avi"), ReadContainerFrameRate, position::TFrameRate{}).Denominator, 0u);
}

} // namespace
} // namespace tarnix::test
