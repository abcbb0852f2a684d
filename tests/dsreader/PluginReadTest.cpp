// Pictures read through the built-in reader's entry points from real movie
// files made by ffmpeg and decoded by Wine's own filter graph.
#include "MovieFiles.h"
#include "ReaderFile.h"

#include "dsframework/TInterfacedObject2.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>

namespace tarnix::test {
namespace {

enum class Movie { RawAvi, MjpegAvi, MpegVideo, MpegWithAudio, DvdProgram, H264LongGop, H264DeepReorder };

struct MovieCase {
    Movie movie;
    const char* name;
};

const MovieCase kMovies[] = {
    {Movie::RawAvi, "uncompressed AVI"},
    {Movie::MjpegAvi, "MJPEG AVI"},
    {Movie::MpegVideo, "MPEG-1 video only"},
    {Movie::MpegWithAudio, "MPEG-1 with MP2"},
    {Movie::DvdProgram, "MPEG-2 with AC-3 in a DVD program stream"},
    // libx264's defaults: a key frame in 250, B-frames that are references
    // and B-frames that are not; a seek lands far before most frames.
    {Movie::H264LongGop, "H.264 with a long GOP and B-frames in MP4"},
    // Eight B-frames in a row in a pyramid: frames follow each other in
    // decoding order up to eight frames apart, deeper than the reader's
    // drop margin after a key-frame seek.
    {Movie::H264DeepReorder, "H.264 with eight B-frames in a row in MP4"},
};

MovieRecipe RecipeFor(Movie movie)
{
    MovieRecipe recipe;
    switch (movie) {
    case Movie::RawAvi:
        break;
    case Movie::MjpegAvi:
        recipe.VideoCodec = "mjpeg";
        break;
    case Movie::MpegVideo:
        recipe.VideoCodec = "mpeg1video";
        recipe.AudioCodec = "";
        recipe.Container = "mpeg";
        break;
    case Movie::MpegWithAudio:
        recipe.VideoCodec = "mpeg1video";
        recipe.AudioCodec = "mp2";
        recipe.Container = "mpeg";
        break;
    case Movie::DvdProgram:
        recipe.VideoCodec = "mpeg2video";
        recipe.AudioCodec = "ac3";
        recipe.Container = "dvd";
        break;
    case Movie::H264LongGop:
        recipe.VideoCodec = "libx264";
        recipe.PixelFormat = "yuv420p";
        recipe.AudioCodec = "";
        recipe.Container = "mp4";
        recipe.Frames = 300;  // key frames at 0 and 250
        break;
    case Movie::H264DeepReorder:
        recipe.VideoCodec = "libx264";
        recipe.PixelFormat = "yuv420p";
        recipe.VideoOptions = "-bf 8 -x264-params b-adapt=0:b-pyramid=normal:scenecut=0";
        recipe.AudioCodec = "";
        recipe.Container = "mp4";
        recipe.Frames = 300;
        break;
    }
    return recipe;
}

// Reads the frames in `order` and lists every one that showed another
// frame's number.
std::string WrongFrames(ReaderFile& file, const std::vector<int64_t>& order)
{
    std::string wrong;
    for (int64_t n : order) {
        const int got = file.FrameNumberAt(n);
        if (got != n)
            wrong += std::to_string(n) + "->" + std::to_string(got) + " ";
    }
    return wrong;
}

std::vector<int64_t> InOrder(int64_t count)
{
    std::vector<int64_t> order;
    for (int64_t n = 0; n < count; ++n)
        order.push_back(n);
    return order;
}

class PluginRead : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(TInterfacedObject2::LiveObjects(), 0); }
    TempDir dir;
};

TEST_F(PluginRead, UncompressedAviEqualsFfmpegsDecode)
{
    // 150 pixels: rows of 450 bytes, padded to 452 in the bitmap.
    for (int width : {160, 150}) {
        MovieRecipe recipe;
        recipe.Width = width;
        recipe.Frames = 30;
        recipe.Samples = 52920;
        const std::wstring path = MakeMovie(dir, L"raw" + std::to_wstring(width) + L".avi", recipe);
        const auto expected = DecodeVideo(path, recipe.Width, recipe.Height);
        ASSERT_EQ(expected.size(), size_t(recipe.Frames));

        ReaderFile file(path);
        ASSERT_TRUE(file.Opened());
        EXPECT_EQ(file.Kinds(), RX_KIND_VIDEO | RX_KIND_AUDIO);
        EXPECT_EQ(file.Video().FrameCount, recipe.Frames);
        EXPECT_EQ(file.Video().Width, recipe.Width);
        EXPECT_EQ(file.Video().Height, recipe.Height);
        // Exactly 25 frames per second (the rate the duration rounds from).
        EXPECT_EQ(file.Video().Rate, 25u);
        EXPECT_EQ(file.Video().Scale, 1u);
        EXPECT_EQ(file.Video().BitCount, 24u);
        // In order, then backwards, then a few jumps.
        std::vector<int64_t> order = InOrder(recipe.Frames);
        for (int64_t n = recipe.Frames - 1; n >= 0; --n)
            order.push_back(n);
        for (int64_t n : {17, 3, 29, 0, 12, 13, 28})
            order.push_back(n);
        for (int64_t n : order) {
            std::vector<uint8_t> picture;
            ASSERT_EQ(file.ReadPicture(n, picture), RX_OK) << n;
            for (int r = 0; r < recipe.Height; ++r)
                ASSERT_EQ(0, std::memcmp(&picture[size_t(r * file.Stride())],
                                         &expected[size_t(n)][size_t(r * recipe.Width * 3)], size_t(recipe.Width * 3)))
                    << "width " << width << " frame " << n << " row " << r;
        }
    }
}

// Each kind of movie on its own, so that they run side by side.
class PluginMovieRead : public ::testing::TestWithParam<MovieCase> {
protected:
    void TearDown() override { EXPECT_EQ(TInterfacedObject2::LiveObjects(), 0); }
    std::wstring Make(const std::wstring& name) { return MakeMovie(dir, name, RecipeFor(GetParam().movie)); }
    TempDir dir;
};

TEST_P(PluginMovieRead, InOrderEveryFrameIsTheSourcesAndNeverSeeks)
{
    ReaderFile file(Make(L"order.bin"));
    ASSERT_TRUE(file.Opened());
    // Every frame, also of an MPEG-1 program stream whose time stamps start
    // at 0.54 s (its last 14 frames used to be cut off at the reported
    // duration).
    EXPECT_EQ(file.Video().FrameCount, RecipeFor(GetParam().movie).Frames);
    EXPECT_EQ(WrongFrames(file, InOrder(file.Video().FrameCount)), "");
    EXPECT_EQ(file.VideoSeeks(), 0);
}

TEST_P(PluginMovieRead, RandomAndBackwardReadsGiveTheAskedFrame)
{
    ReaderFile file(Make(L"random.bin"));
    ASSERT_TRUE(file.Opened());
    const int64_t count = file.Video().FrameCount;
    std::mt19937 random(20240601);
    std::vector<int64_t> order;
    for (int i = 0; i < 300; ++i)
        order.push_back(int64_t(random() % uint32_t(count)));
    EXPECT_EQ(WrongFrames(file, order), "") << "at random";
    std::vector<int64_t> backward;
    for (int64_t n = count - 1; n >= 0; --n)
        backward.push_back(n);
    EXPECT_EQ(WrongFrames(file, backward), "") << "backwards";
}

INSTANTIATE_TEST_SUITE_P(Movies, PluginMovieRead, ::testing::ValuesIn(kMovies),
                         [](const ::testing::TestParamInfo<MovieCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

TEST_F(PluginRead, SeeksOnlyBehindOrBeyondTheTolerance)
{
    MovieRecipe recipe;
    recipe.VideoCodec = "mjpeg";
    recipe.Frames = 150;
    recipe.Samples = 264600;
    const std::wstring path = MakeMovie(dir, L"seeks.avi", recipe);
    ReaderFile file(path);
    ASSERT_TRUE(file.Opened());
    EXPECT_EQ(WrongFrames(file, InOrder(21)), "");
    EXPECT_EQ(file.VideoSeeks(), 0) << "frames 0, 1, 2 ... never seek";

    struct Step {
        int64_t frame;
        int seeks;  // seeks made by this read
    } steps[] = {
        {100, 1},  // far ahead
        {5, 1},    // behind
        {5, 0},    // the same frame again
        {100, 1},
        {109, 0},  // frame 101 is queued: 109 is within 10 frames of it
        {108, 1},  // behind
        {110, 0},
        {121, 0},  // 111 queued: 121 is 10 past it
        {133, 1},  // 122 queued: 133 is 11 past it
        {149, 1},
        {0, 1},
    };
    for (const Step& step : steps) {
        const int before = file.VideoSeeks();
        EXPECT_EQ(file.FrameNumberAt(step.frame), step.frame);
        EXPECT_EQ(file.VideoSeeks() - before, step.seeks) << "reading " << step.frame;
    }
}

TEST_F(PluginRead, FramesOutsideTheStreamFail)
{
    MovieRecipe recipe;
    recipe.Frames = 20;
    recipe.Samples = 35280;
    const std::wstring path = MakeMovie(dir, L"edges.avi", recipe);
    ReaderFile file(path);
    ASSERT_TRUE(file.Opened());
    ASSERT_EQ(file.Video().FrameCount, 20);
    std::vector<uint8_t> picture;
    EXPECT_EQ(file.ReadPicture(20, picture), E_FAIL);
    EXPECT_EQ(file.ReadPicture(-1, picture), E_FAIL);
    EXPECT_EQ(file.FrameNumberAt(19), 19);
    EXPECT_EQ(file.FrameNumberAt(0), 0);

    // Malformed requests fail and leave the buffer alone.
    std::vector<uint8_t> buffer(size_t(file.Stride() * recipe.Height), 0xEE);
    TRX_FrameRequest request{RX_SIZE_FRAME_REQUEST, 0, buffer.data() + (recipe.Height - 1) * file.Stride(),
                             -int32_t(file.Stride())};
    TRX_FrameRequest tooLarge = request;
    tooLarge.Size = RX_SIZE_FRAME_REQUEST + 1;
    TRX_FrameRequest noBuffer = request;
    noBuffer.Buffer = nullptr;
    TRX_FrameRequest noPitch = request;
    noPitch.Pitch = 0;
    for (TRX_FrameRequest* bad : {&tooLarge, &noBuffer, &noPitch})
        EXPECT_EQ(DSReadStream(file.Handle(), RX_KIND_VIDEO, bad), E_FAIL);
    EXPECT_EQ(DSReadStream(file.Handle(), 3, &request), E_FAIL);
    EXPECT_EQ(DSReadStream(file.Handle(), 4, &request), E_FAIL);
    EXPECT_EQ(DSReadStream(nullptr, RX_KIND_VIDEO, &request), E_FAIL);
    EXPECT_EQ(DSReadStream(file.Handle(), RX_KIND_VIDEO, nullptr), E_FAIL);
    EXPECT_EQ(buffer, std::vector<uint8_t>(buffer.size(), 0xEE));
    // A smaller record is accepted: the host never passes more than 20.
    TRX_FrameRequest smaller = request;
    smaller.Size = 16;
    EXPECT_EQ(DSReadStream(file.Handle(), RX_KIND_VIDEO, &smaller), RX_OK);
}

TEST_F(PluginRead, PicturesPastTheLastDecodedOneRepeatIt)
{
    // The video stream ends after 60 frames, the file (and so the video's
    // duration in the graph) after 4 s of audio.
    MovieRecipe recipe;
    recipe.Frames = 60;
    const std::wstring path = MakeMovie(dir, L"short.avi", recipe);
    ReaderFile file(path);
    ASSERT_TRUE(file.Opened());
    const int64_t count = file.Video().FrameCount;
    ASSERT_GE(count, 60);
    EXPECT_EQ(file.FrameNumberAt(59), 59);
    for (int64_t n = 60; n < count; ++n)
        EXPECT_EQ(file.FrameNumberAt(n), 59) << n;
    EXPECT_EQ(file.FrameNumberAt(30), 30);
    EXPECT_EQ(file.FrameNumberAt(count - 1), 59);
}

} // namespace
} // namespace tarnix::test
