// The built-in reader as a plug-in: its record and summary, failing opens,
// the plug-in list's use of it, and what is left after a close.
#include "BareGraphPeer.h"
#include "MovieFiles.h"
#include "ProcessCounts.h"
#include "ReaderFile.h"

#include "pluginhost/ERXFileError.h"
#include "dsframework/TInterfacedObject2.h"
#include "pluginhost/TRXPluginList.h"
#include <tarnix/ComPtr.h>
#include <tarnix/UniqueHandle.h>

#include <gtest/gtest.h>

#include <control.h>
#include <uuids.h>

#include <cstring>
#include <string>

namespace tarnix::test {
namespace {

class PluginLifetime : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(TInterfacedObject2::LiveObjects(), 0); }
    TempDir dir;
};

TEST_F(PluginLifetime, RecordAndSummary)
{
    const TRX_PluginClass& record = DirectShowPluginClass();
    EXPECT_EQ(record.GetInfo, &DSGetInfo);
    EXPECT_EQ(record.GetEntries, &DSGetEntries);
    EXPECT_EQ(record.GetEntriesEx, nullptr);
    const uint8_t settings[5] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(0, std::memcmp(record.Settings, settings, 5));
    EXPECT_STREQ(record.Ident, "DSHOW");
    EXPECT_STREQ(record.Comment, "Access by DirectShow Engine, Files accepted by WMP will be accepted by Pelmora also.");

    TRX_PluginSummary summary;
    std::memset(&summary, 0x77, sizeof summary);
    summary.Size = RX_SIZE_PLUGIN_SUMMARY;
    ASSERT_EQ(DSGetInfo(&summary), RX_OK);
    EXPECT_EQ(summary.Version, 2u);
    EXPECT_EQ(summary.Revision, 1u);
    EXPECT_EQ(summary.StreamKinds, RX_KIND_VIDEO | RX_KIND_AUDIO);
    EXPECT_STREQ(summary.Description, "DirectShow Multimedia File Reader");
    EXPECT_STREQ(summary.FileFilter, "Movie Files (*.avi;*.mpg;*.mpeg;*.asf)|*.avi;*.mpg;*.mpeg;*.asf");
    // The rest of each text field is zero.
    EXPECT_EQ(summary.Description[255], 0);
    EXPECT_EQ(summary.FileFilter[255], 0);

    // Records of sizes the reader does not know are refused and left alone.
    TRX_PluginSummary wrong;
    std::memset(&wrong, 0x77, sizeof wrong);
    wrong.Size = RX_SIZE_PLUGIN_SUMMARY - 4;
    EXPECT_EQ(DSGetInfo(&wrong), E_FAIL);
    EXPECT_EQ(wrong.Version, 0x77777777u);
    EXPECT_EQ(DSGetInfo(nullptr), E_FAIL);

    TRX_PluginEntries entries{};
    entries.Size = RX_SIZE_PLUGIN_ENTRIES;
    ASSERT_EQ(DSGetEntries(&entries), RX_OK);
    EXPECT_EQ(entries.OpenSource, &DSOpenSource);
    EXPECT_EQ(entries.CloseSource, &DSCloseSource);
    EXPECT_EQ(entries.GetSourceSummary, &DSGetSourceSummary);
    EXPECT_EQ(entries.GetStreamFormat, &DSGetStreamFormat);
    EXPECT_EQ(entries.ReadStream, &DSReadStream);
    TRX_PluginEntries wrongEntries{};
    wrongEntries.Size = 20;
    EXPECT_EQ(DSGetEntries(&wrongEntries), E_FAIL);
    EXPECT_EQ(wrongEntries.OpenSource, nullptr);
}

TEST_F(PluginLifetime, FilesThatAreNoMoviesFailToOpen)
{
    const std::wstring text = dir.File(L"notes.avi");
    WriteFileBytes(text, "RIFF this is not a movie at all " + std::string(4000, 'x'));
    const std::wstring locked = dir.File(L"locked.avi");
    MovieRecipe small;
    small.Frames = 5;
    small.Samples = 8820;
    WriteFileBytes(locked, ReadFileBytes(MakeMovie(dir, L"small.avi", small)));
    ScopedHandle exclusive(CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(exclusive);
    // A file whose only stream is neither RGB video nor PCM audio.
    WriteFileBytes(dir.File(L"subtitles.srt"), "1\n00:00:00,000 --> 00:00:02,000\nhello\n");
    const CommandResult made = RunHostCommand("ffmpeg -v error -y -i " + ShellQuote(UnixPath(dir.File(L"subtitles.srt"))) +
                                              " -c:s srt -f matroska " + ShellQuote(UnixPath(dir.File(L"subtitles.mkv"))));
    ASSERT_EQ(made.exitCode, 0) << made.err;

    for (const std::wstring& path :
         {text, locked, dir.File(L"subtitles.mkv"), dir.File(L"missing.avi"), dir.Path(), std::wstring()}) {
        TRX_Handle handle = nullptr;
        const std::string ansi = Narrow(path);
        EXPECT_EQ(DSOpenSource(ansi.c_str(), &handle), E_FAIL) << ansi;
        EXPECT_EQ(handle, nullptr) << ansi;
        EXPECT_EQ(TInterfacedObject2::LiveObjects(), 0) << ansi;
    }
    TRX_Handle handle = nullptr;
    EXPECT_EQ(DSOpenSource(nullptr, &handle), E_FAIL);
    EXPECT_EQ(DSOpenSource(Narrow(text).c_str(), nullptr), E_FAIL);
    EXPECT_EQ(DSCloseSource(nullptr), RX_OK);
    exclusive.reset();
    // Unlocked, the same file opens.
    ReaderFile file(locked);
    EXPECT_TRUE(file.Opened());
}

TEST_F(PluginLifetime, SummaryAndFormatCallsCheckTheirRecords)
{
    MovieRecipe recipe;
    recipe.Frames = 5;
    recipe.Samples = 8820;
    ReaderFile file(MakeMovie(dir, L"small.avi", recipe));
    ASSERT_TRUE(file.Opened());
    TRX_SourceSummary summary{RX_SIZE_SOURCE_SUMMARY + 1, 0};
    EXPECT_EQ(DSGetSourceSummary(file.Handle(), &summary), E_FAIL);
    EXPECT_EQ(DSGetSourceSummary(file.Handle(), nullptr), E_FAIL);
    summary.Size = RX_SIZE_SOURCE_SUMMARY;
    EXPECT_EQ(DSGetSourceSummary(nullptr, &summary), E_FAIL);
    TRX_VideoFormat video{RX_SIZE_VIDEO_FORMAT - 1};
    EXPECT_EQ(DSGetStreamFormat(file.Handle(), RX_KIND_VIDEO, &video), E_FAIL);
    EXPECT_EQ(video.FrameCount, 0);
    video.Size = RX_SIZE_VIDEO_FORMAT;
    EXPECT_EQ(DSGetStreamFormat(file.Handle(), RX_KIND_VIDEO | RX_KIND_AUDIO, &video), E_FAIL);
    EXPECT_EQ(DSGetStreamFormat(file.Handle(), 4, &video), E_FAIL);
    EXPECT_EQ(DSGetStreamFormat(file.Handle(), RX_KIND_VIDEO, nullptr), E_FAIL);
    EXPECT_EQ(DSGetStreamFormat(nullptr, RX_KIND_VIDEO, &video), E_FAIL);
    TRX_AudioFormat audio{RX_SIZE_AUDIO_FORMAT + 4};
    EXPECT_EQ(DSGetStreamFormat(file.Handle(), RX_KIND_AUDIO, &audio), E_FAIL);
}

TEST_F(PluginLifetime, ThePluginListOpensMoviesThroughTheReader)
{
    ScratchRegistry registry;
    TempDir noPlugins;
    TRXPluginListConfig config;
    config.RegistryRoot = registry.Key();
    config.PluginDirectory = noPlugins.Path();
    config.Classes.push_back({DirectShowPluginClass(), -1});
    TRXPluginList list(config);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_FALSE(list.Items(0).IsLibrary());
    EXPECT_EQ(list.Items(0).Priority(), -1);
    EXPECT_EQ(list.BuildFilter(RX_KIND_VIDEO, L"Movie Files (%s)|%s", L""),
              L"Movie Files (*.avi;*.mpg;*.mpeg;*.asf)|*.avi;*.mpg;*.mpeg;*.asf|"
              L"Movie Files (*.avi;*.mpg;*.mpeg;*.asf)|*.avi;*.mpg;*.mpeg;*.asf");

    MovieRecipe recipe;
    recipe.Frames = 10;
    recipe.Samples = 17640;
    const std::wstring movie = MakeMovie(dir, L"movie.avi", recipe);
    {
        TRXFilePtr file = list.Open(movie, RX_KIND_VIDEO | RX_KIND_AUDIO);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->Summary.StreamKinds, RX_KIND_VIDEO | RX_KIND_AUDIO);
        EXPECT_EQ(file->Video.FrameCount, 10);
        EXPECT_EQ(file->Audio.SampleCount, 17640);
    }

    const std::wstring text = dir.File(L"text.avi");
    WriteFileBytes(text, std::string(3000, 't'));
    try {
        list.Open(text, RX_KIND_VIDEO | RX_KIND_AUDIO);
        ADD_FAILURE() << "a text file opened";
    } catch (const ERXFileError& error) {
        EXPECT_EQ(error.Message(), L"ファイル " + text + L" は開けません");
    }
    EXPECT_EQ(list.OpenFileCount(), 0);
}

TEST_F(PluginLifetime, NothingIsLeftAfterAClose)
{
    MovieRecipe recipe;
    recipe.VideoCodec = "mjpeg";
    const std::wstring path = MakeMovie(dir, L"cycle.avi", recipe);
    auto cycle = [&] {
        ReaderFile file(path);
        ASSERT_TRUE(file.Opened());
        EXPECT_EQ(file.FrameNumberAt(0), 0);
        EXPECT_EQ(file.FrameNumberAt(60), 60);
        EXPECT_EQ(file.FrameNumberAt(20), 20);
        std::string bytes;
        uint32_t delivered = 0;
        EXPECT_EQ(file.ReadAudio(1000, 500, 2000, bytes, delivered), RX_OK);
        EXPECT_EQ(delivered, 500u);
        file.Close();
        EXPECT_EQ(TInterfacedObject2::LiveObjects(), 0);
    };
    // The peer: what the platform itself keeps of one filter graph that
    // rendered the file (Wine keeps one handle per graph).
    constexpr int kCycles = 3;
    BareGraphPeer counts;
    ASSERT_NO_FATAL_FAILURE(MeasureBesideBareGraphs(path, kCycles, cycle, counts));

    // Each open builds two graphs (video and audio); beyond what the
    // platform keeps of them, nothing may stay.
    const int platformPerGraph = (counts.afterPeer.handles - counts.start.handles) / kCycles;
    EXPECT_LE(counts.afterCycles.handles - counts.afterPeer.handles, kCycles * 2 * platformPerGraph)
        << "the platform keeps " << platformPerGraph << " per graph";
    EXPECT_LE(counts.afterCycles.threads, counts.start.threads);
}

TEST_F(PluginLifetime, ClosingWhileTheStreamsWaitReturnsPromptly)
{
    MovieRecipe recipe;
    recipe.Frames = 200;
    recipe.Samples = 352800;
    const std::wstring path = MakeMovie(dir, L"waiting.avi", recipe);
    ReaderFile file(path);
    ASSERT_TRUE(file.Opened());
    EXPECT_EQ(file.FrameNumberAt(3), 3);
    // Both streaming threads fill their queues and wait for room.
    Sleep(300);
    const DWORD start = GetTickCount();
    file.Close();
    EXPECT_LT(GetTickCount() - start, 5000u) << "closing must not wait out the 10-second time-outs";
}

} // namespace
} // namespace tarnix::test
