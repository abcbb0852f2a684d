// The colour of pictures read through the reader against ffmpeg's own
// conversion of the same file to BGR24 (with exact rounding: its default
// fast path is itself up to three levels off), for sources that carry their
// colour matrix and range explicitly: every pixel within two levels per
// channel.
// The sources are smooth gradients of strong colours, where the matrices
// differ by far more than two levels (BT.601 against BT.709 up to about 20,
// limited against full range about 16 at the extremes) and the chroma
// subsampling hardly matters.
#include "ReaderFile.h"
#include "TestSupport.h"

#include "TDSGetSample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

namespace tarnix::test {
namespace {

constexpr int kMaxLevelDifference = 2;

struct ColourCase {
    const char* name;
    int width, height;
    const char* pixelFormat;  // what the source stores
    const char* encode;     // ffmpeg's codec and colour options
    const char* container;  // ffmpeg's format name and the file's extension
    const char* extension;
    const char* matrix;     // the source's matrix and range, for ffmpeg's decoding
    const char* range;
    // The platform decodes H.264 with ffmpeg's own decoder (GStreamer's
    // libav plug-in), so the pictures compare directly. JPEG it decodes with
    // libjpeg (GStreamer's jpegdec, fast integer IDCT), whose YUV is about a
    // level off ffmpeg's: there ffmpeg converts the platform's own YUV.
    bool platformYuv;
};

const ColourCase kColourCases[] = {
    {"H.264 BT.601 limited range, 640x360", 640, 360, "yuv420p",
     "-c:v libx264 -colorspace smpte170m -color_primaries smpte170m -color_trc smpte170m -color_range tv", "mp4",
     "mp4", "bt601", "tv", false},
    {"H.264 BT.709 limited range, 1280x720", 1280, 720, "yuv420p",
     "-c:v libx264 -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv", "mp4", "mp4", "bt709",
     "tv", false},
    {"MJPEG full range, 640x480", 640, 480, "yuvj420p", "-c:v mjpeg -q:v 2", "avi", "avi", "bt601", "pc", true},
    {"MJPEG full range in QuickTime, 320x240", 320, 240, "yuvj420p", "-c:v mjpeg -q:v 2", "mov", "mov", "bt601",
     "pc", true},
    {"H.264 4:4:4 BT.601 limited range, 320x240", 320, 240, "yuv444p",
     "-c:v libx264 -colorspace smpte170m -color_range tv", "mp4", "mp4", "bt601", "tv", false},
};

// A still picture of slow waves of strong colours; each RGB pixel turned
// into YUV with the matrix and range the source declares (the scaler does it
// only when it also gives the final pixel format; otherwise ffmpeg's own
// later conversion uses BT.601 whatever the tag says).
std::wstring MakeSource(const TempDir& dir, const ColourCase& c)
{
    const std::wstring path = dir.File(Widen(std::string("colour.") + c.extension));
    std::ostringstream command;
    command << "ffmpeg -v error -y -f lavfi -i \"nullsrc=s=" << c.width << "x" << c.height
            << ":r=25:d=0.4,format=gbrp,geq=r='128+110*sin(X/190+Y/230)':g='128+110*sin(X/170-Y/210+2)'"
            << ":b='128+110*sin(Y/180-X/220+4)',scale=out_color_matrix=" << c.matrix << ":out_range=" << c.range
            << ",format=" << c.pixelFormat << "\" " << c.encode << " -f " << c.container << " "
            << ShellQuote(UnixPath(path));
    const CommandResult made = RunHostCommand(command.str());
    EXPECT_EQ(made.exitCode, 0) << command.str() << "\n" << made.err;
    return path;
}

// The platform's first decoded picture of a file, as ffmpeg's rawvideo
// layout of `pixelFormat` (planes without the platform's row padding).
std::string PlatformPicture(const std::wstring& path, int width, int height)
{
    TDSGetSample grabber(path, kReaderVideoKinds, dcRenderFile, 2);
    const TSampleData* sample = grabber.PeekSampleData();
    EXPECT_TRUE(sample);
    EXPECT_EQ(grabber.FKind, skI420);
    if (!sample || grabber.FKind != skI420)
        return {};
    const size_t lumaStride = (size_t(width) + 3) & ~size_t(3);
    const size_t chromaWidth = (size_t(width) + 1) / 2;
    const size_t chromaStride = (chromaWidth + 3) & ~size_t(3);
    const size_t chromaRows = (size_t(height) + 1) / 2;
    const uint8_t* data = sample->Data.get() + sample->ReadOffset;
    std::string packed;
    for (int y = 0; y < height; ++y)
        packed.append(reinterpret_cast<const char*>(data + y * lumaStride), size_t(width));
    const uint8_t* chroma = data + lumaStride * ((size_t(height) + 1) & ~size_t(1));
    for (int plane = 0; plane < 2; ++plane)
        for (size_t y = 0; y < chromaRows; ++y)
            packed.append(reinterpret_cast<const char*>(chroma + (plane * chromaRows + y) * chromaStride), chromaWidth);
    EXPECT_LE(size_t(sample->DataSize), lumaStride * height + 2 * chromaStride * chromaRows + lumaStride);
    return packed;
}

TEST(ReaderColour, PicturesMatchFfmpegsConversionWithinTwoLevels)
{
    for (const ColourCase& c : kColourCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::wstring path = MakeSource(dir, c);
        // ffmpeg's conversion with exact rounding and the chroma of each
        // pixel taken from its own chroma sample, as the reader does (its
        // default fast path is itself up to three levels off the formula).
        const std::string convert = std::string(" -vf scale=in_color_matrix=") + c.matrix + ":in_range=" + c.range +
                                    ":flags=neighbor+accurate_rnd+full_chroma_int,format=bgr24 -f rawvideo -";
        std::string reference;
        if (c.platformYuv) {
            const std::wstring yuv = dir.File(L"platform.yuv");
            WriteFileBytes(yuv, PlatformPicture(path, c.width, c.height));
            const CommandResult converted = RunHostCommand(
                std::string("ffmpeg -v error -f rawvideo -pix_fmt ") + c.pixelFormat + " -s " +
                std::to_string(c.width) + "x" + std::to_string(c.height) + " -i " + ShellQuote(UnixPath(yuv)) + convert);
            ASSERT_EQ(converted.exitCode, 0) << converted.err;
            reference = converted.out;
        } else {
            const CommandResult decoded =
                RunHostCommand("ffmpeg -v error -i " + ShellQuote(UnixPath(path)) + " -frames:v 1" + convert);
            ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
            reference = decoded.out;
        }
        ASSERT_EQ(reference.size(), size_t(c.width) * c.height * 3);

        ReaderFile file(path);
        ASSERT_TRUE(file.Opened());
        ASSERT_EQ(file.Video().Width, c.width);
        ASSERT_EQ(file.Video().Height, c.height);
        std::vector<uint8_t> picture;
        ASSERT_EQ(file.ReadPicture(0, picture), RX_OK);

        int worst = 0;
        int64_t outside = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width * 3; ++x) {
                const int got = picture[size_t(y * file.Stride() + x)];
                const int want = uint8_t(reference[size_t(y) * c.width * 3 + x]);
                const int difference = std::abs(got - want);
                worst = std::max(worst, difference);
                outside += difference > kMaxLevelDifference ? 1 : 0;
            }
        }
        EXPECT_LE(worst, kMaxLevelDifference) << outside << " channel values further apart than "
                                              << kMaxLevelDifference << " levels";
    }
}

// 10-bit 4:2:0 sources on sharp colour edges: the reader takes the
// decoder's own chroma (I420 from the platform) rather than the platform's
// upsampled 4:4:4, and stays close to ffmpeg's conversion of the 10-bit
// pictures (within the platform's rounding of 10 bits to 8; the upsampled
// 4:4:4 was up to 19 levels off, and 22 % of the values more than 3).
TEST(ReaderColour, TenBitPicturesKeepTheirOwnChromaOnSharpEdges)
{
    constexpr int kWidth = 320, kHeight = 240;
    constexpr int kMaxTenBitDifference = 5;
    constexpr double kMostBeyondThree = 0.001;
    const char* const encoders[] = {"-c:v libx264", "-c:v libx265 -x265-params log-level=error"};
    for (const char* encoder : encoders) {
        SCOPED_TRACE(encoder);
        TempDir dir;
        const std::wstring path = dir.File(L"tenbit.mp4");
        // Blocks of strong colours with hard edges.
        const CommandResult made = RunHostCommand(
            std::string("ffmpeg -v error -y -f lavfi -i \"testsrc2=s=") + std::to_string(kWidth) + "x" +
            std::to_string(kHeight) + ":r=25:d=0.4,format=yuv420p10le\" " + encoder +
            " -colorspace smpte170m -color_range tv -f mp4 " + ShellQuote(UnixPath(path)));
        ASSERT_EQ(made.exitCode, 0) << made.err;
        const CommandResult decoded = RunHostCommand(
            "ffmpeg -v error -i " + ShellQuote(UnixPath(path)) +
            " -frames:v 1 -vf scale=in_color_matrix=bt601:in_range=tv:flags=neighbor+accurate_rnd+full_chroma_int,"
            "format=bgr24 -f rawvideo -");
        ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
        ASSERT_EQ(decoded.out.size(), size_t(kWidth) * kHeight * 3);

        ReaderFile file(path);
        ASSERT_TRUE(file.Opened());
        std::vector<uint8_t> picture;
        ASSERT_EQ(file.ReadPicture(0, picture), RX_OK);
        int worst = 0;
        int64_t beyondThree = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth * 3; ++x) {
                const int got = picture[size_t(y * file.Stride() + x)];
                const int want = uint8_t(decoded.out[size_t(y) * kWidth * 3 + x]);
                const int difference = std::abs(got - want);
                worst = std::max(worst, difference);
                beyondThree += difference > 3 ? 1 : 0;
            }
        }
        EXPECT_LE(worst, kMaxTenBitDifference) << beyondThree << " channel values more than 3 levels apart";
        EXPECT_LE(double(beyondThree) / (double(kWidth) * kHeight * 3), kMostBeyondThree);
    }
}

} // namespace
} // namespace tarnix::test
