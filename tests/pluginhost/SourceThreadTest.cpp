// A source on a thread of its own, through real fixture plug-ins: what it
// reads is what the plug-in gives, a hung open or read runs out of time and
// leaves the caller free, and the close runs on the source's thread.
#include "pluginhost/ERXFileError.h"
#include "pluginhost/TSourceThread.h"
#include "PluginFixtures.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace tarnix;
using namespace tarnix::test;

namespace {

constexpr uint32_t kGenerousMs = 20000;
constexpr uint32_t kShortMs = 400;
constexpr int kWidth = 16, kHeight = 8, kRowBytes = kWidth * 3;  // the fixtures' picture

struct PictureCase {
    const char* Name;
    bool BottomUp;  // the request names the top row with a negative pitch, as the export asks
    int64_t Frame;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.Name; }

class SourceThreadPicture : public testing::TestWithParam<PictureCase> {};

TEST_P(SourceThreadPicture, ArrivesInTheCallersBufferAsTheCallerLaidItOut)
{
    const PictureCase& c = GetParam();
    PluginFixtures f{L"alpha"};
    const TSourceThread source(f.List(), f.Source(L"a.fxa"), RX_KIND_VIDEO | RX_KIND_AUDIO, kGenerousMs);
    EXPECT_EQ(source.File().Video.Width, kWidth);

    std::vector<uint8_t> bytes(kRowBytes * kHeight + 2, 0xEE);  // a guard byte at each end
    uint8_t* lowest = bytes.data() + 1;
    TRX_FrameRequest request{RX_SIZE_FRAME_REQUEST, c.Frame, nullptr, 0};
    request.Buffer = c.BottomUp ? lowest + (kHeight - 1) * kRowBytes : lowest;
    request.Pitch = c.BottomUp ? -kRowBytes : kRowBytes;
    const std::optional<int32_t> result = const_cast<TSourceThread&>(source).Read(RX_KIND_VIDEO, &request, 0, kGenerousMs);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, RX_OK);
    EXPECT_EQ(request.Frame, c.Frame);
    EXPECT_EQ(request.Buffer, c.BottomUp ? lowest + (kHeight - 1) * kRowBytes : lowest);  // the caller's, not the thread's
    for (int i = 0; i < kRowBytes * kHeight; ++i)
        ASSERT_EQ(lowest[i], uint8_t(c.Frame)) << "byte " << i;
    EXPECT_EQ(bytes.front(), 0xEE);
    EXPECT_EQ(bytes.back(), 0xEE);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SourceThreadPicture,
                         testing::Values(PictureCase{"bottom-up", true, 2}, PictureCase{"top-down", false, 4}));

TEST(SourceThread, SoundComesWithWhatWasDeliveredAndAFailedReadLeavesTheBuffer)
{
    PluginFixtures f{L"alpha"};
    TSourceThread source(f.List(), f.Source(L"a.fxa"), RX_KIND_VIDEO | RX_KIND_AUDIO, kGenerousMs);
    std::vector<uint8_t> sound(256, 0x11);
    TRX_SampleRequest request{};
    request.Size = RX_SIZE_SAMPLE_REQUEST;
    request.Start = 40;
    request.Wanted = 200;
    request.BufferBytes = uint32_t(sound.size());
    request.Buffer = sound.data();
    ASSERT_EQ(source.Read(RX_KIND_AUDIO, &request, 0, kGenerousMs), std::optional<int32_t>(RX_OK));
    EXPECT_EQ(request.Delivered, 60u);  // 100 samples, from 40 on
    EXPECT_EQ(request.Buffer, sound.data());
    EXPECT_EQ(sound[0], 0x80);
    EXPECT_EQ(sound[59], 0x80);

    // Frame 7 of 5: the plug-in fails, and the caller's picture stays.
    std::vector<uint8_t> picture(kRowBytes * kHeight, 0x33);
    TRX_FrameRequest frame{RX_SIZE_FRAME_REQUEST, 7, picture.data(), kRowBytes};
    const std::optional<int32_t> failed = source.Read(RX_KIND_VIDEO, &frame, 0, kGenerousMs);
    ASSERT_TRUE(failed.has_value());
    EXPECT_NE(*failed, RX_OK);
    EXPECT_EQ(picture[0], 0x33);
    EXPECT_FALSE(source.Abandoned());
}

TEST(SourceThread, ClosesOnItsOwnThreadWhenItGoes)
{
    PluginFixtures f{L"alpha"};
    FixtureStats& stats = f.Stats(L"alpha");
    {
        const TSourceThread source(f.List(), f.Source(L"a.fxa"), RX_KIND_VIDEO, kGenerousMs);
        EXPECT_EQ(f.List().OpenFileCount(), 1);
        EXPECT_EQ(stats.Closes, 0);
    }
    EXPECT_EQ(stats.Closes, 1);
    EXPECT_EQ(f.List().OpenFileCount(), 0);
}

TEST(SourceThread, AFileNoPluginTakesFailsWithTheListsMessage)
{
    PluginFixtures f{L"alpha"};
    const std::wstring missing = f.Dir().File(L"missing.fxa");
    try {
        TSourceThread source(f.List(), missing, RX_KIND_VIDEO, kGenerousMs);
        FAIL() << "opened";
    } catch (const ERXFileError& e) {
        EXPECT_NE(e.Message().find(missing), std::wstring::npos) << e.what();
        EXPECT_EQ(e.Message().find(L"did not finish within"), std::wstring::npos) << e.what();
    }
    EXPECT_EQ(TSourceThread::AbandonedStillRunning(), 0);
}

// The open never returns: the caller gets "cannot open" after the limit,
// and the list goes on serving other files meanwhile (the plug-in's open
// does not hold the list's lock).
TEST(SourceThread, AnOpenThatNeverReturnsRunsOutOfTimeAndLeavesTheListFree)
{
    // The hung thread stays inside the fixture's code for good: the list and
    // the fixture's library are left to the process's end, as the converter
    // leaves them.
    auto* f = new PluginFixtures{L"openhang"};
    ASSERT_TRUE(CopyFileW((BinDir() + L"testpattern.rxp").c_str(), f->Dir().File(L"testpattern.rxp").c_str(), FALSE));
    const std::wstring hanging = f->Source(L"hangs.fxa");
    const int abandonedBefore = TSourceThread::AbandonedStillRunning();
    try {
        TSourceThread source(f->List(), hanging, RX_KIND_VIDEO, kShortMs);
        FAIL() << "opened";
    } catch (const ERXFileError& e) {
        EXPECT_NE(e.Message().find(hanging), std::wstring::npos) << e.what();
        EXPECT_NE(e.Message().find(L"は開けません - the open did not finish within 400 ms"), std::wstring::npos) << e.what();
    }
    EXPECT_EQ(TSourceThread::AbandonedStillRunning(), abandonedBefore + 1);

    const std::wstring pattern = f->Dir().File(L"clip.tpat");
    WriteFileBytes(pattern, "video 32 16 4 25 1\n");
    const TSourceThread other(f->List(), pattern, RX_KIND_VIDEO, kGenerousMs);
    EXPECT_EQ(other.File().Video.FrameCount, 4);
}

// A read that never returns: the caller gets nothing after the limit, every
// later call of that source fails at once, and a new open of the same file
// gets a source of its own instead of the busy one.
TEST(SourceThread, AReadThatNeverReturnsAbandonsTheSource)
{
    auto* f = new PluginFixtures{L"hang"};  // left to the process's end, as above
    const std::wstring file = f->Source(L"stops.fxa");
    TSourceThread source(f->List(), file, RX_KIND_VIDEO, kGenerousMs);
    std::vector<uint8_t> picture(kRowBytes * kHeight);
    TRX_FrameRequest request{RX_SIZE_FRAME_REQUEST, 2, picture.data(), kRowBytes};
    ASSERT_EQ(source.Read(RX_KIND_VIDEO, &request, 0, kGenerousMs), std::optional<int32_t>(RX_OK));

    const int abandonedBefore = TSourceThread::AbandonedStillRunning();
    request.Frame = 3;  // the fixture's read of frame 3 never returns
    EXPECT_FALSE(source.Read(RX_KIND_VIDEO, &request, 0, kShortMs).has_value());
    EXPECT_TRUE(source.Abandoned());
    EXPECT_EQ(TSourceThread::AbandonedStillRunning(), abandonedBefore + 1);
    request.Frame = 1;
    EXPECT_FALSE(source.Read(RX_KIND_VIDEO, &request, 0, kGenerousMs).has_value());

    TSourceThread again(f->List(), file, RX_KIND_VIDEO, kGenerousMs);
    EXPECT_NE(&again.File(), &source.File());
    request.Frame = 1;
    EXPECT_EQ(again.Read(RX_KIND_VIDEO, &request, 0, kGenerousMs), std::optional<int32_t>(RX_OK));
    EXPECT_EQ(picture[0], 1);
}

} // namespace
