// Jobs for source files without a window, as a command line makes them:
// the real plug-in list (the test-pattern plug-in), the real export and the
// program's failure texts, outputs read back by ffprobe.
#include "jobmodel/AddSourceFiles.h"
#include "jobmodel/JobOutputName.h"
#include "avi/AviFailure.h"
#include "avi/AviMessages.h"
#include <tarnix/Error.h>
#include "pluginhost/TRXPluginList.h"
#include "TestPattern.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace tarnix;
using namespace tarnix::test;

namespace {

class AddSourceFilesTest : public testing::Test {
protected:
    AddSourceFilesTest()
    {
        TRXPluginListConfig config;
        config.RegistryRoot = registry.Key();
        config.PluginDirectory = BinDir();
        list = std::make_unique<TRXPluginList>(config);
    }

    std::wstring Source(const std::wstring& name, bool video, bool audio)
    {
        testpattern::Pattern p = video ? testpattern::VideoPattern(32, 24, 10, 25) : testpattern::Pattern{};
        if (audio)
            testpattern::AddAudio(p, 8000, 1, 16, 800);
        const std::wstring path = dir.File(name);
        WriteFileBytes(path, testpattern::Text(p));
        return path;
    }

    TRunHooks Hooks()
    {
        TRunHooks hooks;
        hooks.Export = [this](const TConvertJobItem& job, const ExportHooks& h) { ExportJob(job, *list, h); };
        hooks.FailureText = ErrorMessage;
        return hooks;
    }

    TempDir dir;
    ScratchRegistry registry;
    std::unique_ptr<TRXPluginList> list;
    TJobList jobs;
};

TEST_F(AddSourceFilesTest, AddsAJobForEachFileThatOpensInTheirOrder)
{
    const std::wstring both = Source(L"both.tpat", true, true);
    const std::wstring audio = Source(L"audio.tpat", false, true);
    const std::wstring missing = dir.File(L"missing.tpat");
    const std::wstring video = Source(L"video.tpat", true, false);

    const std::vector<TAddFailure> failures = AddSourceFiles(jobs, {both, audio, missing, video}, *list);

    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].Path, missing);
    EXPECT_EQ(failures[0].Message, L"ファイル " + missing + L" は開けません");
    struct Expected {
        std::wstring Source;
        uint32_t Kinds;
    };
    const Expected expected[] = {{both, RX_KIND_VIDEO | RX_KIND_AUDIO}, {audio, RX_KIND_AUDIO}, {video, RX_KIND_VIDEO}};
    ASSERT_EQ(jobs.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        const TConvertJobItem& job = *jobs.At(i);
        const Expected& e = expected[i];
        EXPECT_EQ(job.Source, e.Source) << i;
        EXPECT_EQ(job.Output, JobOutputName(e.Source)) << i;
        EXPECT_EQ(job.Summary.Size, RX_SIZE_SOURCE_SUMMARY) << i;
        EXPECT_EQ(job.Summary.StreamKinds, e.Kinds) << i;
        EXPECT_EQ(job.ExportVideo, (e.Kinds & RX_KIND_VIDEO) != 0) << i;
        EXPECT_EQ(job.ExportAudio, (e.Kinds & RX_KIND_AUDIO) != 0) << i;
        EXPECT_EQ(job.Reference, job.ExportVideo) << i;  // reference mode whenever there is video
        EXPECT_EQ(job.Status, L"") << i;
    }
    // Every source was given back.
    EXPECT_EQ(list->OpenFileCount(), 0);
}

TEST_F(AddSourceFilesTest, ARunReportsTheJobsThatDidNotComplete)
{
    const std::vector<std::wstring> sources = {Source(L"one.tpat", true, true), Source(L"two.tpat", true, true),
                                               Source(L"three.tpat", false, true)};
    ASSERT_TRUE(AddSourceFiles(jobs, sources, *list).empty());
    // The second job's output goes to a folder that does not exist.
    TConvertJobItem broken = *jobs.At(1);
    broken.Output = dir.File(L"no such folder\\two.avi");
    ASSERT_TRUE(jobs.Edit(jobs.KeyAt(1), broken));

    const TRunResult r = jobs.Run(Hooks());

    EXPECT_EQ(r.Completed, 2);
    EXPECT_EQ(r.Failed, 1);
    EXPECT_EQ(r.NotCompleted(), 1);
    EXPECT_EQ(jobs.At(0)->Status, kStatusCompleted);
    // The writer's text and the system's words for the missing folder.
    wchar_t text[256] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_PATH_NOT_FOUND, 0, text,
                   256, nullptr);
    EXPECT_EQ(jobs.At(1)->Status, AviFailureText(kCannotCreateAviFile, ERROR_PATH_NOT_FOUND, text));
    EXPECT_NE(jobs.At(1)->Status, kCannotCreateAviFile);
    EXPECT_EQ(jobs.At(2)->Status, kStatusCompleted);
    EXPECT_EQ(list->OpenFileCount(), 0);
    ProbeResult first = Ffprobe(jobs.At(0)->Output);
    ASSERT_TRUE(first.ok) << first.warnings;
    ASSERT_EQ(first.streams.size(), 2u);
    EXPECT_EQ(first.streams[0]["codec_tag_string"], "trnx");
    EXPECT_EQ(first.streams[1]["codec_name"], "pcm_s16le");
    ProbeResult third = Ffprobe(jobs.At(2)->Output);
    ASSERT_TRUE(third.ok) << third.warnings;
    ASSERT_EQ(third.streams.size(), 1u);
    EXPECT_EQ(third.streams[0]["codec_type"], "audio");
    EXPECT_EQ(third.streams[0]["nb_frames"], "800");
}

} // namespace
