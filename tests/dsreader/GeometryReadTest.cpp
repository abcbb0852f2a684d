// Pictures of movies whose container says to turn them, read through the
// built-in reader from MP4 files made by ffmpeg and decoded by Wine's own
// filter graph, against ffmpeg's own decoding with its default autorotate:
// the turned size, and every frame in order, at random and backwards equal
// to ffmpeg's picture of that frame within two levels per channel.
//
// The sources are the pattern's frames coded losslessly as H.264 4:4:4
// (the platform decodes it with ffmpeg's own decoder), so that the two
// sides convert the same YUV pixels and only the turn can differ. The
// turns beyond ffmpeg's "rotate" metadata (mirror images, transpositions)
// are made by writing the track header's display matrix in place.
#include "MovieFiles.h"
#include "ReaderFile.h"

#include "dsframework/TInterfacedObject2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

namespace tarnix::test {
namespace {

constexpr int kMaxLevelDifference = 2;
constexpr int kWidth = 160;  // not square: a quarter turn shows in the size
constexpr int kHeight = 96;
constexpr int kFrames = 30;

struct Matrix {
    int32_t a, b, c, d;  // 16.16 fixed point, as the track header holds them
};

struct TurnCase {
    const char* name;
    const char* rotate;  // ffmpeg's rotate metadata, or null
    bool patch;          // the display matrix is written in place
    Matrix matrix;
    bool sidesSwap;      // the turned picture is kHeight wide
};

constexpr int32_t kOne = 0x10000;

const TurnCase kTurnCases[] = {
    {"rotate 90", "90", false, {}, true},
    {"rotate 180", "180", false, {}, false},
    {"rotate 270", "270", false, {}, true},
    {"transposed", nullptr, true, {0, kOne, kOne, 0}, true},
    {"transposed the other way", nullptr, true, {0, -kOne, -kOne, 0}, true},
    {"rows upside down", nullptr, true, {kOne, 0, 0, -kOne}, false},
    {"not turned", nullptr, false, {}, false},
};

uint32_t Be32(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

void PutBe32(std::string& bytes, size_t at, int32_t value)
{
    const uint32_t v = uint32_t(value);
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(v >> (24 - 8 * i));
}

// Writes a, b, c and d of the (one) track header's matrix; the
// translation stays.
void PatchMatrix(const std::wstring& path, const Matrix& m)
{
    std::string bytes = ReadFileBytes(path);
    const size_t tkhd = bytes.find("tkhd");
    ASSERT_NE(tkhd, std::string::npos);
    ASSERT_EQ(bytes.find("tkhd", tkhd + 4), std::string::npos) << "one track";
    ASSERT_EQ(bytes[tkhd + 4], 0) << "a version 0 track header";
    const size_t matrix = tkhd + 4 + 40;  // version/flags, times, id, duration, reserved, layer...
    ASSERT_EQ(Be32(bytes, matrix + 32), 0x40000000u) << "the matrix's w";
    PutBe32(bytes, matrix, m.a);
    PutBe32(bytes, matrix + 4, m.b);
    PutBe32(bytes, matrix + 12, m.c);
    PutBe32(bytes, matrix + 16, m.d);
    WriteFileBytes(path, bytes);
}

class GeometryRead : public ::testing::TestWithParam<TurnCase> {
protected:
    void TearDown() override { EXPECT_EQ(TInterfacedObject2::LiveObjects(), 0); }
    TempDir dir;
};

TEST_P(GeometryRead, EveryFrameComesTurnedAsFfmpegShowsIt)
{
    const TurnCase& c = GetParam();
    MovieRecipe recipe;
    recipe.Width = kWidth;
    recipe.Height = kHeight;
    recipe.Frames = kFrames;
    recipe.AudioCodec = "";
    const std::wstring raw = MakeMovie(dir, L"pattern.avi", recipe);
    // Coded first; ffmpeg writes its rotate metadata into the matrix only
    // when it copies the stream (as a user turns a phone's video).
    const std::wstring coded = dir.File(L"coded.mp4");
    const std::wstring path = dir.File(L"turned.mp4");
    const CommandResult made = RunHostCommand(
        "ffmpeg -v error -y -i " + ShellQuote(UnixPath(raw)) +
        " -c:v libx264 -qp 0 -pix_fmt yuv444p -colorspace smpte170m -color_range tv -f mp4 " +
        ShellQuote(UnixPath(coded)));
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const CommandResult copied = RunHostCommand(
        "ffmpeg -v error -y -i " + ShellQuote(UnixPath(coded)) + " -c copy" +
        (c.rotate ? std::string(" -metadata:s:v:0 rotate=") + c.rotate : std::string()) + " -f mp4 " +
        ShellQuote(UnixPath(path)));
    ASSERT_EQ(copied.exitCode, 0) << copied.err;
    if (c.patch)
        PatchMatrix(path, c.matrix);

    // ffmpeg's pictures, turned by its autorotate, converted with exact
    // rounding in the source's matrix and range.
    const CommandResult decoded = RunHostCommand(
        "ffmpeg -v error -i " + ShellQuote(UnixPath(path)) +
        " -vf scale=in_color_matrix=bt601:in_range=tv:flags=neighbor+accurate_rnd+full_chroma_int,format=bgr24"
        " -f rawvideo -");
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    const int width = c.sidesSwap ? kHeight : kWidth;
    const int height = c.sidesSwap ? kWidth : kHeight;
    const size_t frameBytes = size_t(width) * height * 3;
    ASSERT_EQ(decoded.out.size(), frameBytes * kFrames);
    const ProbeResult probe = Ffprobe(path);
    ASSERT_TRUE(probe.ok && !probe.streams.empty()) << probe.warnings;
    EXPECT_EQ(probe.streams[0].at("width"), std::to_string(kWidth)) << "stored as coded";
    if (c.rotate || c.patch) {
        // ffmpeg does turn it: its first picture is not the one as coded.
        const CommandResult unturned = RunHostCommand("ffmpeg -v error -noautorotate -i " + ShellQuote(UnixPath(path)) +
                                                      " -frames:v 1 -f rawvideo -pix_fmt bgr24 -");
        ASSERT_EQ(unturned.exitCode, 0) << unturned.err;
        EXPECT_NE(unturned.out, decoded.out.substr(0, frameBytes));
    }

    ReaderFile file(path);
    ASSERT_TRUE(file.Opened());
    EXPECT_EQ(file.Video().Width, width);
    EXPECT_EQ(file.Video().Height, height);
    ASSERT_EQ(file.Video().FrameCount, kFrames);

    std::vector<int64_t> order;
    for (int64_t n = 0; n < kFrames; ++n)
        order.push_back(n);
    std::mt19937 random(20261225);
    for (int i = 0; i < 40; ++i)
        order.push_back(int64_t(random() % kFrames));
    for (int64_t n = kFrames - 1; n >= 0; n -= 3)
        order.push_back(n);

    std::string wrong;
    for (int64_t n : order) {
        std::vector<uint8_t> picture;
        ASSERT_EQ(file.ReadPicture(n, picture), RX_OK) << n;
        const uint8_t* want = reinterpret_cast<const uint8_t*>(decoded.out.data()) + size_t(n) * frameBytes;
        int worst = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width * 3; ++x)
                worst = std::max(worst, std::abs(int(picture[size_t(y * file.Stride() + x)]) -
                                                 int(want[size_t(y) * width * 3 + x])));
        if (worst > kMaxLevelDifference)
            wrong += std::to_string(n) + " (" + std::to_string(worst) + " levels) ";
    }
    EXPECT_EQ(wrong, "") << "frames unlike ffmpeg's picture of the same frame";
}

INSTANTIATE_TEST_SUITE_P(Turns, GeometryRead, ::testing::ValuesIn(kTurnCases),
                         [](const ::testing::TestParamInfo<TurnCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

} // namespace
} // namespace tarnix::test
