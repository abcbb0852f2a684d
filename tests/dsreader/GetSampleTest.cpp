// The sample grabber against Wine's filter graph and real files.
#include "EDSGetSampleError.h"
#include "MovieFiles.h"
#include "TDSGetSample.h"

#include "dsframework/ErrorText.h"
#include "dsframework/TInterfacedObject2.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tarnix {
namespace {

using test::MakeMovie;
using test::MovieRecipe;
using test::TempDir;

// Each set names a single kind, so a grabber built with one of them refuses a file whose only
// stream is of the other kind; the creation tests rely on that.
constexpr TSampleKinds kVideo{skRGB24};
constexpr TSampleKinds kAudio{skAudio};

// The number drawn in a grabbed picture (a bottom-up RGB24 bitmap).
int FrameNumberOf(const TSampleData& sample, const TDSGetSample& grabber)
{
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(grabber.FFormat);
    // Bitmap rows are padded to a multiple of four bytes: a width of 160 gives 480 bytes, already
    // a multiple, while 161 would give 483 and be rounded up to 484.
    const int stride = (header->biWidth * 3 + 3) / 4 * 4;
    // In a bottom-up bitmap the top row is stored last, so at 160x128 it starts 127 * 480 = 60960
    // bytes after the read offset. The negative stride passed on then walks from there back
    // towards the start of the buffer.
    const uint8_t* top = sample.Data.get() + sample.ReadOffset + (header->biHeight - 1) * stride;
    return test::ReadFrameNumber(top, header->biWidth, header->biHeight, -stride);
}

// What creating a grabber raised; empty when it did not.
std::wstring CreationError(const std::wstring& path, TSampleKinds kinds, int decoderChoice = dcRenderFile)
{
    try {
        // A grabber that does get created is destroyed at the end of the try block, so successive
        // calls on the same file don't overlap. Exceptions of other types pass through and fail
        // the test.
        TDSGetSample grabber(path, kinds, decoderChoice, 2);
    } catch (const EDSGetSampleError& error) {
        // An error without text gets a placeholder, because an empty result means that creation
        // succeeded.
        return error.Message().empty() ? L"(empty message)" : error.Message();
    }
    return {};
}

class GetSample : public ::testing::Test {
protected:
    // This runs after the test body's locals are gone, so each grabber has already released its
    // objects and a count above zero means a leaked reference. The directory member outlives this
    // check.
    void TearDown() override { EXPECT_EQ(TInterfacedObject2::LiveObjects(), 0); }

    TempDir dir;
};

TEST_F(GetSample, VideoSamplesComeInOrderFromTheStart)
{
    MovieRecipe recipe;
    recipe.Frames = 40;
    // 40 frames at 25 a second last 1.6 s, and 1.6 * 44100 = 70560, so sound and picture end
    // together.
    recipe.Samples = 70560;
    const std::wstring path = MakeMovie(dir, L"video.avi", recipe);
    TDSGetSample grabber(path, kVideo, dcRenderFile, 2);
    EXPECT_EQ(grabber.FKind, skRGB24);
    EXPECT_EQ(grabber.FRate, 25);
    EXPECT_FALSE(grabber.FRateUnknown);
    EXPECT_EQ(grabber.FLength, 40);
    EXPECT_EQ(grabber.FFirstPos, 0);
    EXPECT_EQ(grabber.FBlockAlign, 0u);

    for (int n = 0; n < recipe.Frames; ++n) {
        TSampleDataPtr sample = grabber.GetSampleData();
        ASSERT_TRUE(sample) << n;
        EXPECT_EQ(sample->Position, n);
        EXPECT_EQ(sample->Count, 1);
        // Times are in units of 100 ns, so one frame at 25 a second lasts 400000; frame 10 runs
        // from 4000000 to 4400000.
        EXPECT_EQ(sample->StartTime, n * 400000LL);
        EXPECT_EQ(sample->StopTime, (n + 1) * 400000LL);
        EXPECT_EQ(sample->DataSize, 160 * 3 * 128);
        EXPECT_EQ(sample->ReadOffset, 0);
        EXPECT_EQ(sample->FirstAfterStart, n == 0);
        EXPECT_EQ(sample->AtFirstPosition, n == 0);
        EXPECT_EQ(FrameNumberOf(*sample, grabber), n);
    }
    // A null sample is the end marker.
    EXPECT_FALSE(grabber.GetSampleData());
    // After the end marker was taken both answer at once.
    const DWORD start = GetTickCount();
    EXPECT_EQ(grabber.PeekSampleData(), nullptr);
    EXPECT_FALSE(grabber.GetSampleData());
    EXPECT_LT(GetTickCount() - start, 1000u);
    // Reading from start to end must not have cost a seek; the counter moves only with the seek
    // below.
    EXPECT_EQ(grabber.SeekCount(), 0);

    // A seek makes samples flow again.
    grabber.Seek(10);
    TSampleDataPtr sample = grabber.GetSampleData();
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->Position, 10);
    // The two flags part here: the sample is the first since the stream was restarted, but it is
    // not at the file's first position.
    EXPECT_TRUE(sample->FirstAfterStart);
    EXPECT_FALSE(sample->AtFirstPosition);
    EXPECT_EQ(FrameNumberOf(*sample, grabber), 10);
    EXPECT_EQ(grabber.SeekCount(), 1);
}

TEST_F(GetSample, SeeksLandOnTheWantedFrame)
{
    MovieRecipe recipe;
    recipe.VideoCodec = "mjpeg";
    const std::wstring path = MakeMovie(dir, L"mjpeg.avi", recipe);
    TDSGetSample grabber(path, kVideo, dcRenderFile, 2);
    // 3 / 25 s is 1199999.99 time units, which the graph would cut to the
    // frame before.
    for (int64_t target : {50, 3, 99, 0, 7, 61, 1}) {
        // The targets jump back and forth, and each round reads at most two frames. Samples queued
        // beyond those, such as frame 52 after the round for 50, must be gone after the next seek
        // or the position check fails.
        grabber.Seek(target);
        const TSampleData* first = grabber.PeekSampleData();
        ASSERT_NE(first, nullptr) << target;
        EXPECT_EQ(first->Position, target);
        EXPECT_TRUE(first->FirstAfterStart);
        EXPECT_EQ(first->AtFirstPosition, target == 0);
        EXPECT_EQ(FrameNumberOf(*first, grabber), target);
        TSampleDataPtr taken = grabber.GetSampleData();
        EXPECT_EQ(taken.get(), first) << "Peek leaves the entry that Get takes";
        // Frame 99 is the last, so it has no successor to read.
        if (target < 99) {
            TSampleDataPtr next = grabber.GetSampleData();
            ASSERT_TRUE(next);
            EXPECT_EQ(next->Position, target + 1);
            EXPECT_FALSE(next->FirstAfterStart);
            EXPECT_EQ(FrameNumberOf(*next, grabber), target + 1);
        }
    }
}

TEST_F(GetSample, AudioPacketsJoinIntoOneSampleExactRun)
{
    MovieRecipe recipe;
    recipe.Frames = 25;
    recipe.Samples = 44100;
    const std::wstring path = MakeMovie(dir, L"audio.avi", recipe);
    TDSGetSample grabber(path, kAudio, dcRenderFile, 2);
    EXPECT_EQ(grabber.FKind, skAudio);
    EXPECT_EQ(grabber.FRate, 44100);
    EXPECT_EQ(grabber.FBlockAlign, 4u);
    EXPECT_EQ(grabber.FLength, 44100);
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(grabber.FFormat);
    EXPECT_EQ(wave->nChannels, 2);
    EXPECT_EQ(wave->wBitsPerSample, 16);

    int64_t expected = 0;
    // The null end marker ends the loop.
    while (TSampleDataPtr sample = grabber.GetSampleData()) {
        ASSERT_EQ(sample->Position, expected);
        // Position and Count are in sample frames, not bytes: two channels of 16 bits make 4 bytes
        // each, so 4096 bytes count as 1024.
        ASSERT_EQ(sample->Count, sample->DataSize / 4);
        const auto* samples = reinterpret_cast<const int16_t*>(sample->Data.get());
        for (int i = 0; i < sample->Count; ++i) {
            ASSERT_EQ(samples[2 * i], test::PatternSample16(expected + i, 0)) << expected + i;
            ASSERT_EQ(samples[2 * i + 1], test::PatternSample16(expected + i, 1)) << expected + i;
        }
        // The next packet must start exactly where this one stopped, so a gap or an overlap
        // between packets fails at the position check.
        expected += sample->Count;
    }
    // The loop alone would accept a stream that ends early; the total shows that nothing is
    // missing at the end.
    EXPECT_EQ(expected, recipe.Samples);

    // 30000 / 44100 s is about 6802721.09 time units, not a whole number, yet the position must
    // come out exact to the sample.
    grabber.Seek(30000);
    TSampleDataPtr sample = grabber.GetSampleData();
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->Position, 30000);
    EXPECT_EQ(reinterpret_cast<const int16_t*>(sample->Data.get())[0], test::PatternSample16(30000, 0));
}

TEST_F(GetSample, StreamEndIsMeasuredWhereTimeStampsStartLate)
{
    // An MPEG-1 program stream starts its time stamps at 0.54 s here, and the
    // graph's duration (3.96 s) is its length, not its end.
    MovieRecipe recipe;
    recipe.VideoCodec = "mpeg1video";
    recipe.AudioCodec = "";
    recipe.Container = "mpeg";
    const std::wstring path = MakeMovie(dir, L"video.mpg", recipe);
    TDSGetSample grabber(path, kVideo, dcRenderFile, 2);
    // 0.54 s * 25 = 13.5, and the first picture counts as position 13.
    EXPECT_EQ(grabber.FFirstPos, 13);
    EXPECT_LT(grabber.FDuration, 4.0);
    // FLength is the position after the last picture, counted from time zero, not the number of
    // pictures. Derived from the duration it would be 3.96 * 25 = 99, which is too short.
    EXPECT_EQ(grabber.FLength, 13 + recipe.Frames);
    // The grabber stands at the start again.
    const TSampleData* first = grabber.PeekSampleData();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Position, 13);
    EXPECT_TRUE(first->AtFirstPosition);
    // The drawn number counts pictures from 0, while Position follows the time stamps, so here the
    // two differ by 13.
    EXPECT_EQ(FrameNumberOf(*first, grabber), 0);
    // Finding the end during construction does not show in the seek counter.
    EXPECT_EQ(grabber.SeekCount(), 0);
}

TEST_F(GetSample, CreationFailuresRaiseTheirMessages)
{
    MovieRecipe videoOnly;
    videoOnly.AudioCodec = "";
    videoOnly.Frames = 10;
    const std::wstring video = MakeMovie(dir, L"video.avi", videoOnly);
    MovieRecipe audioOnly;
    audioOnly.VideoCodec = "";
    audioOnly.Container = "wav";
    audioOnly.Samples = 4410;
    const std::wstring audio = MakeMovie(dir, L"audio.wav", audioOnly);
    const std::wstring text = dir.File(L"notes.avi");
    test::WriteFileBytes(text, std::string(5000, 'x'));

    EXPECT_EQ(CreationError(video, kAudio), kMsgCannotHandleFile) << "the only stream is not one the filter takes";
    // The same files open when the kind matches, so the refusals around these two lines come from
    // the kind and not from a bad file.
    EXPECT_EQ(CreationError(video, kVideo), L"");
    EXPECT_EQ(CreationError(audio, kAudio), L"");
    EXPECT_NE(CreationError(audio, kVideo), L"");
    // The file exists and has a movie's extension but holds only text, which is a different
    // failure from the missing file below.
    EXPECT_NE(CreationError(text, kVideo), L"");
    EXPECT_NE(CreationError(dir.File(L"missing.avi"), kVideo), L"");
    // The outside decoders are not installed here: their creation fails
    // with the platform's text.
    for (int choice : {dcSonyVideo, dcSonyAudio, dcLigosVideo, dcLigosAudio})
        EXPECT_EQ(CreationError(video, kVideo, choice), ErrorText(REGDB_E_CLASSNOTREG)) << choice;
    // Any other choice adds only the source: nothing reaches the filter.
    EXPECT_EQ(CreationError(video, kVideo, 9), kMsgCannotHandleFile);
}

TEST_F(GetSample, DestructionDoesNotWaitForAConsumer)
{
    MovieRecipe recipe;
    const std::wstring path = MakeMovie(dir, L"full.avi", recipe);
    auto grabber = std::make_unique<TDSGetSample>(path, kVideo, dcRenderFile, 2);
    // The queue fills and the streaming thread waits for room.
    Sleep(300);
    const DWORD start = GetTickCount();
    grabber.reset();
    // The limit is half of one 10-second wait, so a single wait that runs out fails the test,
    // while a slow but orderly stop still passes.
    EXPECT_LT(GetTickCount() - start, 5000u) << "the 10-second waits of a stop must not come into play";
}

} // namespace
} // namespace tarnix
