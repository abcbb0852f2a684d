// The test-pattern plug-in: its file format and what it serves, through the
// host as the converter uses it.
#include "pluginhost/ERXFileError.h"
#include "pluginhost/TRXPluginList.h"
#include "TestPattern.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace tarnix;
using namespace tarnix::test;

namespace {

TRXPluginListConfig ProgramDirectoryOnly(const ScratchRegistry& registry)
{
    TRXPluginListConfig config;
    config.RegistryRoot = registry.Key();
    config.PluginDirectory = BinDir();
    return config;
}

} // namespace

TEST(TestPatternFormat, ParsesAndRejects)
{
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"video 320 240 100 30000 1001\n", true},
        {"# a comment\n\naudio 44100 1 2 16 44100\r\n", true},
        {"video 8 8 0 25 1\naudio 8000 1 1 8 0\naudiolimit 0\nvideofail 3\n", true},
        {"audio 8000 0 0 4 100\n", true},  // broken audio is allowed on purpose
        {"", false},
        {"# nothing\n", false},
        {"video 320 240 100 30000\n", false},
        {"video 320 240 100 30000 0\n", false},
        {"video 0 240 100 25 1\n", false},
        {"video 320 -240 100 25 1\n", false},
        {"video 320 240x 100 25 1\n", false},
        {"video 1 1 1 1 1\nvideo 1 1 1 1 1\n", false},
        {"audio 8000 1 2 16\n", false},
        {"picture 1 1 1 1 1\n", false},
        {"video 99999 1 1 1 1\n", false},
        {"video 1 1 1 1 1\naudiolimit\n", false},
        {"video 1 1 1 1 1\nvideofault 0\nvideodelay 10000\n", true},
        {"video 1 1 1 1 1\nvideodelay 10001\n", false},
        {"video 1 1 1 1 1\nvideofault 1\nvideofault 2\n", false},
    };
    for (const Case& c : cases) {
        testpattern::Pattern pattern;
        std::string error;
        EXPECT_EQ(testpattern::Parse(c.text, pattern, error), c.ok) << c.text << error;
    }
    testpattern::Pattern pattern;
    std::string error;
    ASSERT_TRUE(testpattern::Parse("video 8 4 12 30000 1001\naudio 48000 1 6 24 7\nvideofail 5\n"
                                  "videofault 9\nvideodelay 3\n",
                                  pattern, error));
    testpattern::Pattern again;
    ASSERT_TRUE(testpattern::Parse(testpattern::Text(pattern), again, error));
    EXPECT_EQ(again.Width, 8);
    EXPECT_EQ(again.FrameScale, 1001u);
    EXPECT_EQ(again.Channels, 6u);
    EXPECT_EQ(again.Bits, 24u);
    EXPECT_EQ(again.VideoFail, 5);
    EXPECT_EQ(again.VideoFault, 9);
    EXPECT_EQ(again.VideoDelayMs, 3u);
}

TEST(TestPatternPlugin, ServesThePicturesOfItsPattern)
{
    ScratchRegistry registry;
    TempDir dir;
    TRXPluginList list(ProgramDirectoryOnly(registry));
    std::wstring path = dir.File(L"movie.tpat");
    // Wider than one 256-pixel run, a height that makes rows differ.
    WriteFileBytes(path, "video 301 7 70000 30 1\n");
    TRXFilePtr file = list.Open(path, RX_KIND_VIDEO);
    ASSERT_EQ(file->Video.FrameCount, 70000);
    ASSERT_EQ(file->Video.Width, 301);
    EXPECT_EQ(file->Video.BitCount, 24u);
    EXPECT_EQ(file->Summary.StreamKinds, RX_KIND_VIDEO);

    const int stride = (301 * 3 + 3) & ~3;
    std::vector<uint8_t> picture(stride * 7, 0xEE);
    for (int64_t frame : {0, 1, 300, 65536 + 5, 69999}) {
        // As the converter reads: the top row at the end of a bottom-up
        // buffer, a negative pitch.
        TRX_FrameRequest request{RX_SIZE_FRAME_REQUEST, frame, picture.data() + stride * 6, -stride};
        ASSERT_EQ(file->Read(RX_KIND_VIDEO, &request, 0), 0);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 301; ++x) {
                uint8_t expected[3];
                testpattern::Pixel(frame, x, y, expected);
                const uint8_t* got = &picture[(6 - y) * stride + x * 3];
                ASSERT_EQ(0, memcmp(got, expected, 3)) << "frame " << frame << " x " << x << " y " << y;
            }
    }
    TRX_FrameRequest past{RX_SIZE_FRAME_REQUEST, 70000, picture.data(), stride};
    EXPECT_NE(file->Read(RX_KIND_VIDEO, &past, 0), 0);
    TRX_FrameRequest noBuffer{RX_SIZE_FRAME_REQUEST, 0, nullptr, stride};
    EXPECT_NE(file->Read(RX_KIND_VIDEO, &noBuffer, 0), 0);
}

TEST(TestPatternPlugin, ServesSamplesWithLimitsAndEnd)
{
    ScratchRegistry registry;
    TempDir dir;
    TRXPluginList list(ProgramDirectoryOnly(registry));
    std::wstring path = dir.File(L"sound.tpat");
    WriteFileBytes(path, "audio 44100 1 3 16 1000\naudiolimit 300\n");
    TRXFilePtr file = list.Open(path, RX_KIND_AUDIO | RX_KIND_VIDEO);
    EXPECT_EQ(file->Audio.SampleCount, 1000);
    EXPECT_EQ(file->Audio.Channels, 3u);
    EXPECT_EQ(file->Video.Size, 0u);

    std::vector<uint8_t> buffer(65536);
    struct Case {
        int64_t start;
        uint32_t wanted, bufferBytes, delivered;
    } cases[] = {
        {0, 100, 65536, 100},
        {10, 1000, 65536, 300},  // the pattern's own limit
        {900, 1000, 65536, 100}, // the end of the stream
        {1000, 10, 65536, 0},    // at the end
        {0, 100, 13, 2},         // two whole sample frames fit
    };
    for (const Case& c : cases) {
        TRX_SampleRequest request{RX_SIZE_SAMPLE_REQUEST, c.start, c.wanted, 77, c.bufferBytes, buffer.data()};
        ASSERT_EQ(file->Read(RX_KIND_AUDIO, &request, 0), 0);
        EXPECT_EQ(request.Delivered, c.delivered) << c.start;
        for (uint32_t i = 0; i < request.Delivered; ++i)
            for (unsigned ch = 0; ch < 3; ++ch)
                for (unsigned b = 0; b < 2; ++b)
                    ASSERT_EQ(buffer[(i * 3 + ch) * 2 + b], testpattern::SampleByte(c.start + i, ch, b));
    }
}

TEST(TestPatternPlugin, MalformedFilesAreNotOpened)
{
    ScratchRegistry registry;
    TempDir dir;
    TRXPluginList list(ProgramDirectoryOnly(registry));
    for (const char* text : {"", "video 1 1\n", "nonsense\n"}) {
        std::wstring path = dir.File(L"bad.tpat");
        WriteFileBytes(path, text);
        EXPECT_THROW(list.Open(path, RX_KIND_VIDEO), ERXFileError) << text;
    }
    EXPECT_THROW(list.Open(dir.File(L"missing.tpat"), RX_KIND_VIDEO), ERXFileError);
}
