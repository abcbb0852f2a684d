// Reads through the built-in reader's entry points from real movie files
// made by ffmpeg, decoded by Wine's own filter graph.
#include "MovieFiles.h"
#include "ReaderFile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tarnix::test {
namespace {

TEST(PluginRead, UncompressedAviInOrderEqualsFfmpeg)
{
    TempDir dir;
    MovieSpec spec;
    const std::wstring path = MakeMovie(dir, L"raw.avi", spec);
    const auto expected = DecodeVideo(path, spec.Width, spec.Height);
    ASSERT_EQ(expected.size(), size_t(spec.Frames));

    ReaderFile file(path);
    ASSERT_TRUE(file.Opened());
    EXPECT_EQ(file.Kinds(), RX_KIND_VIDEO | RX_KIND_AUDIO);
    EXPECT_EQ(file.Video().FrameCount, spec.Frames);
    EXPECT_EQ(file.Video().Width, spec.Width);
    EXPECT_EQ(file.Video().Height, spec.Height);
    EXPECT_EQ(file.Video().Rate, 25000000u);
    EXPECT_EQ(file.Video().Scale, 1000000u);
    EXPECT_EQ(file.Audio().SampleCount, spec.Samples);
    for (int n = 0; n < spec.Frames; ++n) {
        std::vector<uint8_t> picture;
        ASSERT_EQ(file.ReadPicture(n, picture), RX_OK) << n;
        for (int r = 0; r < spec.Height; ++r)
            ASSERT_EQ(0, std::memcmp(&picture[size_t(r * file.Stride())], &expected[n][size_t(r * spec.Width * 3)],
                                     size_t(spec.Width * 3)))
                << "frame " << n << " row " << r;
    }
    EXPECT_EQ(file.VideoSeeks(), 0);
}

} // namespace
} // namespace tarnix::test
