// The pixel aspect and coded size that the container probe reads from
// files made by ffmpeg, against what ffprobe reports for the same file
// (sample_aspect_ratio, width, height).
#include "ContainerGeometry.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace tarnix::test {
namespace {

struct ProbeCase {
    const char* name;
    const char* source;   // ffmpeg's lavfi source
    const char* options;  // ffmpeg's output options
    const char* extension;
    // What of the MP4 container's own aspect is taken out: nothing; the
    // 'pasp' box (renamed 'free'), leaving the track header's shown size;
    // or both (the shown size set to the coded size), so that only the
    // coding says it, as in files that other writers make.
    enum { Keep, NoPasp, CodingOnly } drop;
    bool codedSize;  // the probe knows the coded size for this container
};

// The probe's file reader over a file's bytes in memory.
auto ReaderOf(const std::string& bytes)
{
    return [&bytes](uint64_t offset, void* buffer, size_t count) -> size_t {
        if (offset >= bytes.size())
            return 0;
        const size_t n = std::min<size_t>(count, bytes.size() - size_t(offset));
        std::memcpy(buffer, bytes.data() + offset, n);
        return n;
    };
}

const ProbeCase kProbeCases[] = {
    {"H.264 in MP4 with a 4:3 pixel", "testsrc=s=320x240", "-c:v libx264 -aspect 16:9 -f mp4", "mp4", ProbeCase::Keep, true},
    {"H.264 in MP4, square pixels", "testsrc=s=320x240", "-c:v libx264 -f mp4", "mp4", ProbeCase::Keep, true},
    {"H.264 in MP4, the aspect in the track header's size", "testsrc=s=320x240", "-c:v libx264 -aspect 16:9 -f mp4",
     "mp4", ProbeCase::NoPasp, true},
    {"H.264 in MP4, the aspect only in the VUI", "testsrc=s=320x240", "-c:v libx264 -aspect 16:9 -f mp4", "mp4",
     ProbeCase::CodingOnly, true},
    {"H.264 4:4:4 in MP4, the aspect only in the VUI", "testsrc=s=352x288",
     "-c:v libx264 -pix_fmt yuv444p -vf setsar=12/11 -f mp4", "mp4", ProbeCase::CodingOnly, true},
    {"H.264 in MP4, an extended aspect only in the VUI", "testsrc=s=300x200",
     "-c:v libx264 -vf setsar=7/5 -f mp4", "mp4", ProbeCase::CodingOnly, true},
    {"MJPEG in QuickTime with a pixel aspect", "testsrc=s=320x240", "-c:v mjpeg -vf setsar=5/4 -f mov", "mov", ProbeCase::Keep,
     true},
    {"H.264 in Matroska with a display size", "testsrc=s=320x240", "-c:v libx264 -aspect 16:9 -f matroska", "mkv",
     ProbeCase::Keep, true},
    {"MPEG-4 in Matroska with a display size", "testsrc=s=352x288", "-c:v mpeg4 -aspect 4:3 -f matroska", "mkv",
     ProbeCase::Keep, true},
    {"MPEG-2 in a program stream, 16:9", "testsrc=s=720x480", "-c:v mpeg2video -aspect 16:9 -f mpeg", "mpg", ProbeCase::Keep,
     false},
    {"MPEG-2 in a program stream, 4:3", "testsrc=s=720x576", "-c:v mpeg2video -aspect 4:3 -f mpeg", "mpg", ProbeCase::Keep,
     false},
    {"MPEG-2 in a DVD program stream, 16:9", "testsrc=s=720x576", "-c:v mpeg2video -aspect 16:9 -f dvd", "vob",
     ProbeCase::Keep, false},
    {"MPEG-2 elementary stream, 2.21:1", "testsrc=s=704x480", "-c:v mpeg2video -aspect 221:100 -f mpeg2video", "m2v",
     ProbeCase::Keep, false},
    {"MPEG-1 in a program stream, 4:3", "testsrc=s=352x240", "-c:v mpeg1video -aspect 4:3 -f mpeg", "mpg", ProbeCase::Keep,
     false},
    {"MPEG-1 in a program stream, 16:9", "testsrc=s=352x288", "-c:v mpeg1video -aspect 16:9 -f mpeg", "mpg", ProbeCase::Keep,
     false},
};

// ffprobe's "N:D", or 0:0 for "0:1", "N/A" or nothing.
TPixelAspect AspectOf(const std::string& text)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return {};
    const uint32_t w = uint32_t(std::stoul(text.substr(0, colon)));
    const uint32_t h = uint32_t(std::stoul(text.substr(colon + 1)));
    return w != 0 && h != 0 ? TPixelAspect{w, h} : TPixelAspect{};
}

TEST(GeometryProbe, PixelAspectAndCodedSizeAreWhatFfprobeReports)
{
    for (const ProbeCase& c : kProbeCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::wstring path = dir.File(Widen(std::string("probe.") + c.extension));
        const CommandResult made = RunHostCommand(std::string("ffmpeg -v error -y -f lavfi -i ") + c.source +
                                                  ":r=25:d=0.4 " + c.options + " " + ShellQuote(UnixPath(path)));
        ASSERT_EQ(made.exitCode, 0) << made.err;
        std::string bytes = ReadFileBytes(path);
        if (c.drop != ProbeCase::Keep) {
            const size_t pasp = bytes.find("pasp");
            ASSERT_NE(pasp, std::string::npos);
            std::memcpy(&bytes[pasp], "free", 4);
        }
        if (c.drop == ProbeCase::CodingOnly) {
            // The shown width and height after the track header's matrix,
            // 16.16 fixed point, made the coded ones (from the sample entry).
            const size_t tkhd = bytes.find("tkhd"), avc1 = bytes.find("avc1", tkhd);
            ASSERT_NE(tkhd, std::string::npos);
            ASSERT_NE(avc1, std::string::npos);
            const size_t shown = tkhd + 4 + 40 + 36;
            for (int i = 0; i < 2; ++i) {
                bytes[shown + 4 * i] = bytes[avc1 + 4 + 24 + 2 * i];
                bytes[shown + 4 * i + 1] = bytes[avc1 + 4 + 24 + 2 * i + 1];
                bytes[shown + 4 * i + 2] = bytes[shown + 4 * i + 3] = 0;
            }
        }
        if (c.drop != ProbeCase::Keep)
            WriteFileBytes(path, bytes);
        const ProbeResult probe = Ffprobe(path);
        ASSERT_TRUE(probe.ok) << probe.warnings;
        auto video = std::find_if(probe.streams.begin(), probe.streams.end(),
                                  [](const auto& s) { return s.count("codec_type") && s.at("codec_type") == "video"; });
        ASSERT_NE(video, probe.streams.end());
        auto stream = *video;
        const TPixelAspect expected = AspectOf(stream["sample_aspect_ratio"]);

        const auto read = ReaderOf(bytes);
        const TContainerGeometry geometry = ReadContainerGeometry(read);
        EXPECT_EQ(geometry.PixelAspect.Width, expected.Width) << stream["sample_aspect_ratio"];
        EXPECT_EQ(geometry.PixelAspect.Height, expected.Height) << stream["sample_aspect_ratio"];
        if (c.codedSize) {
            EXPECT_EQ(std::to_string(geometry.CodedWidth), stream["width"]);
            EXPECT_EQ(std::to_string(geometry.CodedHeight), stream["height"]);
        }
        EXPECT_FALSE(geometry.Orientation.Turns());
    }
}

// The coding's chroma format and bit depth, against the pixel format that
// ffprobe reports, for H.264 and HEVC in MP4 and Matroska; other codings
// stay unknown.
TEST(GeometryProbe, SamplingIsWhatFfprobeReports)
{
    struct Case {
        const char* options;
        const char* extension;
        int chromaFormat;
        int bitDepth;
        const char* pixelFormat;  // ffprobe's pix_fmt
    };
    const Case cases[] = {
        {"-c:v libx264 -pix_fmt yuv420p -f mp4", "mp4", 1, 8, "yuv420p"},
        {"-c:v libx264 -profile:v baseline -pix_fmt yuv420p -f mp4", "mp4", 1, 8, "yuv420p"},
        {"-c:v libx264 -pix_fmt yuv420p10le -f mp4", "mp4", 1, 10, "yuv420p10le"},
        {"-c:v libx264 -pix_fmt yuv444p -f mp4", "mp4", 3, 8, "yuv444p"},
        {"-c:v libx264 -pix_fmt yuv422p10le -f matroska", "mkv", 2, 10, "yuv422p10le"},
        {"-c:v libx264 -pix_fmt yuv420p10le -f matroska", "mkv", 1, 10, "yuv420p10le"},
        {"-c:v libx265 -x265-params log-level=error -pix_fmt yuv420p10le -f mp4", "mp4", 1, 10, "yuv420p10le"},
        {"-c:v libx265 -x265-params log-level=error -pix_fmt yuv420p -f matroska", "mkv", 1, 8, "yuv420p"},
        {"-c:v libx265 -x265-params log-level=error -pix_fmt yuv444p10le -f matroska", "mkv", 3, 10, "yuv444p10le"},
        {"-c:v mjpeg -pix_fmt yuvj420p -f mp4", "mp4", -1, 0, "yuvj420p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        TempDir dir;
        const std::wstring path = dir.File(Widen(std::string("sampling.") + c.extension));
        const CommandResult made = RunHostCommand(std::string("ffmpeg -v error -y -f lavfi -i testsrc=s=320x240:r=25:d=0.4 ") +
                                                  c.options + " " +
                                                  ShellQuote(UnixPath(path)));
        ASSERT_EQ(made.exitCode, 0) << made.err;
        const ProbeResult probe = Ffprobe(path);
        ASSERT_TRUE(probe.ok) << probe.warnings;
        auto video = std::find_if(probe.streams.begin(), probe.streams.end(),
                                  [](const auto& s) { return s.count("codec_type") && s.at("codec_type") == "video"; });
        ASSERT_NE(video, probe.streams.end());
        EXPECT_EQ(video->at("pix_fmt"), c.pixelFormat);

        const std::string bytes = ReadFileBytes(path);
        const auto read = ReaderOf(bytes);
        const TContainerGeometry geometry = ReadContainerGeometry(read);
        EXPECT_EQ(geometry.Sampling.ChromaFormat, c.chromaFormat);
        EXPECT_EQ(geometry.Sampling.BitDepth, c.bitDepth);
    }
}

} // namespace
} // namespace tarnix::test

namespace tarnix::test {
namespace {

// What the reader still turns of a container's quarter turn, half turn or
// mirror, by what the platform delivered: never a picture the platform
// turned already (its size is the coded size exchanged), and a turn that
// keeps the size only behind a platform known to turn nothing.
TEST(GeometryProbe, TurnsOnlyWhatThePlatformDidNotTurn)
{
    const TPictureOrientation quarter{90, false}, half{180, false}, mirror{180, true};
    struct Case {
        const char* name;
        TPictureOrientation wanted;
        int32_t codedWidth, codedRows, decodedWidth, decodedRows;
        bool platformTurnsNothing;
        bool turned;
    } cases[] = {
        {"quarter turn, delivered as coded", quarter, 160, 96, 160, 96, false, true},
        {"quarter turn, delivered turned", quarter, 160, 96, 96, 160, true, false},
        {"quarter turn of a square picture, unknown platform", quarter, 96, 96, 96, 96, false, false},
        {"quarter turn of a square picture behind the GStreamer splitter", quarter, 96, 96, 96, 96, true, true},
        {"half turn, unknown platform", half, 160, 96, 160, 96, false, false},
        {"half turn behind the GStreamer splitter", half, 160, 96, 160, 96, true, true},
        {"mirror behind the GStreamer splitter", mirror, 160, 96, 160, 96, true, true},
        {"no turn", TPictureOrientation{}, 160, 96, 160, 96, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TPictureOrientation still = TurnStillNeeded(c.wanted, c.codedWidth, c.codedRows, c.decodedWidth,
                                                          c.decodedRows, c.platformTurnsNothing);
        EXPECT_EQ(still == c.wanted && c.wanted.Turns(), c.turned);
        EXPECT_EQ(still.Turns(), c.turned);
    }
}

} // namespace
} // namespace tarnix::test
