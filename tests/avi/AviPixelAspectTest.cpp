// A video stream's pixel aspect in the writer's file: ffprobe reports it
// (from the OpenDML video properties header), for plain and compressed
// (reference-like) video, in plain AVI and in OpenDML form; the platform's
// AVIFile still reads such a file; and a stream with square or unknown
// pixels is the same file, byte for byte, as one whose aspect was never set.
#include "AviReader.h"
#include "ExportTestSupport.h"
#include "avi/TAviFile.h"
#include "avi/TFileSink.h"

#include <tarnix/AviFileHandles.h>

#include <gtest/gtest.h>

#include <vfw.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace tarnix;
using namespace tarnix::test;

namespace {

constexpr uint32_t kKey = avi::kAviifKeyframe;
constexpr int kFrames = 5;

struct AspectCase {
    const char* name;
    int width, height;
    uint32_t aspectWidth, aspectHeight;
    bool compressed;     // a 'trnx' stream, as the reference stream is
    bool openDml;        // the file goes past its first RIFF
    const char* sample;  // ffprobe's sample_aspect_ratio
    const char* display;  // and display_aspect_ratio
};

const AspectCase kCases[] = {
    {"NtscWide", 720, 480, 32, 27, false, false, "32:27", "16:9"},
    {"PalNarrow", 720, 576, 16, 15, false, false, "16:15", "4:3"},
    {"FourThirdsPixel", 320, 240, 4, 3, false, false, "4:3", "16:9"},
    {"TallPixel", 96, 160, 3, 4, false, false, "3:4", "9:20"},
    {"ReferenceStream", 720, 480, 32, 27, true, false, "32:27", "16:9"},
    {"OpenDml", 720, 480, 8, 9, false, true, "8:9", "4:3"},
};

std::vector<uint8_t> BitmapHeader(int width, int height, uint32_t compression)
{
    std::vector<uint8_t> b(40, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    put32(0, 40);
    put32(4, uint32_t(width));
    put32(8, uint32_t(height));
    b[12] = 1;
    b[14] = 24;
    put32(16, compression);
    put32(20, uint32_t(((width * 3 + 3) & ~3) * height));
    return b;
}

// A file of kFrames pictures of one stream; `aspect` is passed to
// SetPixelAspect when given.
void Write(const std::wstring& path, const AspectCase& c, std::optional<std::pair<uint32_t, uint32_t>> aspect)
{
    TAviFileOptions options;
    if (c.openDml)
        options.RiffLimit = 2u << 20;  // a few pictures per RIFF
    TAviFile avi(std::make_unique<TFileSink>(path), options);
    TAviStreamInfo info;
    info.fccType = avi::kStreamVideo;
    info.fccHandler = c.compressed ? MakeFourCC("TRNX") : 0;
    info.dwScale = 1;
    info.dwRate = 25;
    info.rcFrame = {0, 0, c.width, c.height};
    TAviStream& v = avi.CreateStream(info);
    const auto bih = BitmapHeader(c.width, c.height, c.compressed ? MakeFourCC("trnx") : 0);
    v.SetFormat(0, bih.data(), 40);
    if (aspect)
        v.SetPixelAspect(aspect->first, aspect->second);
    const std::string picture(size_t((c.width * 3 + 3) & ~3) * c.height, '\x40');
    const std::string reference(30, '\x01');
    for (int f = 0; f < kFrames; ++f) {
        const std::string& sample = c.compressed ? reference : picture;
        v.Write(f, 1, sample.data(), uint32_t(sample.size()), kKey);
    }
    avi.Close();
}

class AviPixelAspect : public ::testing::TestWithParam<AspectCase> {};

TEST_P(AviPixelAspect, FfprobeReportsItAndAviFileStillReadsTheFile)
{
    const AspectCase& c = GetParam();
    TempDir dir;
    const std::wstring path = dir.File(L"aspect.avi");
    Write(path, c, std::make_pair(c.aspectWidth, c.aspectHeight));

    std::vector<LONG> lengths;
    ProbeResult probe = Ffprobe(path);
    ASSERT_TRUE(probe.ok) << probe.warnings;
    EXPECT_EQ(IndexWarnings(probe.warnings), "");
    ASSERT_EQ(probe.streams.size(), 1u);
    EXPECT_EQ(probe.streams[0]["width"], std::to_string(c.width));
    EXPECT_EQ(probe.streams[0]["height"], std::to_string(c.height));
    EXPECT_EQ(probe.streams[0]["sample_aspect_ratio"], c.sample);
    EXPECT_EQ(probe.streams[0]["display_aspect_ratio"], c.display);
    EXPECT_EQ(probe.streams[0]["nb_frames"], std::to_string(kFrames));

    // The platform's AVIFile reads it as it reads the same file without the
    // header. (Wine 8.0's AVIFile reports an OpenDML file's whole length
    // but reads its first RIFF only, and asserts on a read past it, with or
    // without the header: there only the first picture is read.)
    const std::wstring plain = dir.File(L"plain.avi");
    Write(plain, c, std::nullopt);
    AVIFileInit();
    for (const std::wstring& file : {path, plain}) {
        ScopedAviFile avi;
        ScopedAviStream stream;
        ASSERT_EQ(AVIFileOpenW(avi.put(), file.c_str(), OF_READ | OF_SHARE_DENY_NONE, nullptr), AVIERR_OK);
        ASSERT_EQ(AVIFileGetStream(avi.get(), stream.put(), streamtypeVIDEO, 0), AVIERR_OK);
        const LONG length = AVIStreamLength(stream.get());
        if (!c.openDml)
            EXPECT_EQ(length, kFrames);
        ASSERT_GE(length, 1);
        BITMAPINFOHEADER format{};
        LONG formatBytes = sizeof format;
        ASSERT_EQ(AVIStreamReadFormat(stream.get(), 0, &format, &formatBytes), AVIERR_OK);
        EXPECT_EQ(format.biWidth, c.width);
        EXPECT_EQ(format.biHeight, c.height);
        std::string sample(size_t((c.width * 3 + 3) & ~3) * c.height, '\0');
        LONG bytesRead = 0, samplesRead = 0;
        ASSERT_EQ(AVIStreamRead(stream.get(), c.openDml ? 0 : length - 1, 1, sample.data(), LONG(sample.size()), &bytesRead,
                                &samplesRead),
                  AVIERR_OK);
        EXPECT_EQ(bytesRead, c.compressed ? 30 : LONG(sample.size()));
        lengths.push_back(length);
    }
    EXPECT_EQ(lengths[0], lengths[1]);
    AVIFileExit();
}

TEST_P(AviPixelAspect, SquareOrUnknownPixelsLeaveTheFileAsItWas)
{
    const AspectCase& c = GetParam();
    TempDir dir;
    const std::wstring never = dir.File(L"never.avi");
    Write(never, c, std::nullopt);
    const std::string bytes = ReadFileBytes(never);
    EXPECT_EQ(bytes.find("vprp"), std::string::npos);
    for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{1, 1}, {0, 0}, {c.aspectWidth, 0}, {7, 7}}) {
        const std::wstring path = dir.File(L"square.avi");
        Write(path, c, std::make_pair(w, h));
        EXPECT_TRUE(ReadFileBytes(path) == bytes) << w << ":" << h;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AviPixelAspect, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<AspectCase>& info) { return std::string(info.param.name); });

} // namespace
