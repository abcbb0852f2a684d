// The converter's command line as the parser sees it, case by case, what
// its switches do to a new job, and the jobs it makes from real sources.
#include "CommandLine.h"
#include "CommandLineJobs.h"
#include "JobsUiFixture.h"

#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

using tarnix::TCommandLine;
using tarnix::TConvertJobItem;

struct ParseCase {
    const char* Name;
    std::vector<std::wstring> Arguments;
    bool Ok;
    std::vector<std::wstring> Files;
    bool Plain, Run, Exit;
    std::wstring Folder;
    std::wstring ErrorPart;  // a part of the error text, when not Ok
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.Name; }

class CommandLineParse : public testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParse, GivesTheOptionsOrSaysWhatIsWrong)
{
    const ParseCase& c = GetParam();
    const tarnix::TCommandLineParse parsed = tarnix::ParseCommandLine(c.Arguments);
    ASSERT_EQ(parsed.Ok, c.Ok) << std::string(parsed.Error.begin(), parsed.Error.end());
    if (!c.Ok) {
        EXPECT_NE(parsed.Error.find(c.ErrorPart), std::wstring::npos);
        return;
    }
    EXPECT_EQ(parsed.Options.Files, c.Files);
    EXPECT_EQ(parsed.Options.Plain, c.Plain);
    EXPECT_EQ(parsed.Options.Run, c.Run);
    EXPECT_EQ(parsed.Options.Exit, c.Exit);
    EXPECT_EQ(parsed.Options.OutputFolder, c.Folder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineParse,
    testing::Values(
        ParseCase{"nothing", {}, true, {}, false, false, false, L"", L""},
        ParseCase{"files in their order",
                  {L"C:\\My Movies\\b.avi", L"a.tpat"},
                  true,
                  {L"C:\\My Movies\\b.avi", L"a.tpat"},
                  false, false, false, L"", L""},
        ParseCase{"every switch, any case, between the files",
                  {L"/PLAIN", L"x.tpat", L"/Out", L"D:\\out dir", L"/rUn", L"y.tpat", L"/EXIT"},
                  true,
                  {L"x.tpat", L"y.tpat"},
                  true, true, true, L"D:\\out dir", L""},
        ParseCase{"run without exit", {L"/run", L"x.tpat"}, true, {L"x.tpat"}, false, true, false, L"", L""},
        ParseCase{"a switch given twice that takes nothing",
                  {L"/plain", L"/plain"}, true, {}, true, false, false, L"", L""},
        ParseCase{"unknown switch", {L"x.tpat", L"/fast"}, false, {}, false, false, false, L"", L"/fast"},
        ParseCase{"a lone slash", {L"/"}, false, {}, false, false, false, L"", L"Unknown switch: /"},
        ParseCase{"a switch with a value glued on", {L"/out:D:\\x"}, false, {}, false, false, false, L"",
                  L"/out:D:\\x"},
        ParseCase{"out at the end", {L"x.tpat", L"/out"}, false, {}, false, false, false, L"", L"/out needs a folder"},
        ParseCase{"out before a switch", {L"/OUT", L"/run"}, false, {}, false, false, false, L"",
                  L"/OUT needs a folder"},
        ParseCase{"out with an empty folder", {L"/out", L""}, false, {}, false, false, false, L"",
                  L"/out needs a folder"},
        ParseCase{"out twice", {L"/out", L"a", L"/out", L"b"}, false, {}, false, false, false, L"",
                  L"/out is given twice"},
        ParseCase{"exit without run", {L"/exit", L"x.tpat"}, false, {}, false, false, false, L"",
                  L"/exit works only together with /run"}));

// The switches about existing outputs and the saved job list.
struct OutputSwitchCase {
    std::vector<std::wstring> Arguments;
    bool Ok;
    bool Replace, NoQueue;
    std::wstring ErrorPart;
};

TEST(CommandLineParse, TakesReplaceWithRunAndNoQueueAlways)
{
    const OutputSwitchCase cases[] = {
        {{L"/run", L"x.tpat"}, true, false, false, L""},
        {{L"/REPLACE", L"/run", L"/exit", L"x.tpat"}, true, true, false, L""},
        {{L"/noqueue"}, true, false, true, L""},
        {{L"x.tpat", L"/NoQueue", L"/run", L"/replace"}, true, true, true, L""},
        {{L"/replace", L"x.tpat"}, false, false, false, L"/replace works only together with /run"},
        {{L"/replace:yes", L"/run"}, false, false, false, L"Unknown switch: /replace:yes"},
    };
    for (const OutputSwitchCase& c : cases) {
        const tarnix::TCommandLineParse parsed = tarnix::ParseCommandLine(c.Arguments);
        const std::string name(c.Arguments.front().begin(), c.Arguments.front().end());
        ASSERT_EQ(parsed.Ok, c.Ok) << name;
        if (!c.Ok) {
            EXPECT_NE(parsed.Error.find(c.ErrorPart), std::wstring::npos) << name;
            continue;
        }
        EXPECT_EQ(parsed.Options.Replace, c.Replace) << name;
        EXPECT_EQ(parsed.Options.NoQueue, c.NoQueue) << name;
    }
    // The usage names them.
    const std::wstring usage = tarnix::CommandLineErrorMessage(L"x");
    EXPECT_NE(usage.find(L"/replace"), std::wstring::npos);
    EXPECT_NE(usage.find(L"/noqueue"), std::wstring::npos);
}

TEST(CommandLineParse, TrackTakesTheNumberOfASoundTrack)
{
    const struct {
        std::vector<std::wstring> Arguments;
        bool Ok;
        int SoundTrack;  // as the jobs count it, 0 the first
        std::wstring ErrorPart;
    } cases[] = {
        {{L"x.tpat"}, true, 0, L""},
        {{L"/track", L"1", L"x.tpat"}, true, 0, L""},
        {{L"x.mkv", L"/TRACK", L"3", L"y.mkv"}, true, 2, L""},
        {{L"/track", L"999"}, true, 998, L""},
        {{L"/track", L"0"}, false, 0, L"/track needs the number of a sound track"},
        {{L"/track", L"1000"}, false, 0, L"/track needs the number of a sound track"},
        {{L"/track", L"-1"}, false, 0, L"/track needs the number of a sound track"},
        {{L"/track", L"2b"}, false, 0, L"/track needs the number of a sound track"},
        {{L"/track", L""}, false, 0, L"/track needs the number of a sound track"},
        {{L"x.mkv", L"/track"}, false, 0, L"/track needs the number of a sound track"},
        {{L"/track", L"/run"}, false, 0, L"/track needs the number of a sound track"},
        {{L"/track", L"2", L"/track", L"2"}, false, 0, L"/track is given twice"},
        {{L"/track:2"}, false, 0, L"Unknown switch: /track:2"},
    };
    for (const auto& c : cases) {
        std::string name;
        for (const std::wstring& a : c.Arguments)
            name += std::string(a.begin(), a.end()) + " ";
        const tarnix::TCommandLineParse parsed = tarnix::ParseCommandLine(c.Arguments);
        ASSERT_EQ(parsed.Ok, c.Ok) << name;
        if (!c.Ok) {
            EXPECT_NE(parsed.Error.find(c.ErrorPart), std::wstring::npos) << name;
            continue;
        }
        EXPECT_EQ(parsed.Options.SoundTrack, c.SoundTrack) << name;
        // The number is no FILE.
        for (const std::wstring& file : parsed.Options.Files)
            EXPECT_NE(file.find(L'.'), std::wstring::npos) << name;
    }
    EXPECT_NE(tarnix::CommandLineErrorMessage(L"x").find(L"/track N"), std::wstring::npos);
}

TEST(CommandLineError, SaysWhatIsWrongThenTheUsage)
{
    const std::wstring message = tarnix::CommandLineErrorMessage(L"Unknown switch: /fast");
    EXPECT_EQ(message.rfind(L"Unknown switch: /fast\n\nUsage: tarnixconv.exe [switches] [FILE ...]", 0), 0u);
    for (const wchar_t* part : {L"/plain", L"/out DIR", L"/run", L"/exit"})
        EXPECT_NE(message.find(part), std::wstring::npos);
}

TEST(CommandLineError, ExitCodeCountsEveryFileAndIsNeverZero)
{
    TCommandLine options;
    EXPECT_EQ(tarnix::CommandLineFailureCode(options), 1);
    options.Files = {L"a", L"b", L"c"};
    EXPECT_EQ(tarnix::CommandLineFailureCode(options), 3);
}

struct FolderCase {
    const wchar_t* Output;
    const wchar_t* Folder;
    const wchar_t* Expected;
};

class OutputInFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(OutputInFolder, KeepsTheProposedName)
{
    EXPECT_EQ(tarnix::OutputInFolder(GetParam().Output, GetParam().Folder), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputInFolder,
    testing::Values(FolderCase{L"D:\\v\\clip_mpg_tarnix.avi", L"E:\\out", L"E:\\out\\clip_mpg_tarnix.avi"},
                    FolderCase{L"D:\\v\\clip_mpg_tarnix.avi", L"E:\\out\\", L"E:\\out\\clip_mpg_tarnix.avi"},
                    FolderCase{L"D:\\v\\clip_mpg_tarnix.avi", L"E:\\", L"E:\\clip_mpg_tarnix.avi"},
                    FolderCase{L"\\\\server\\share\\a b\\c_tpat_tarnix.avi", L"E:\\My Out",
                               L"E:\\My Out\\c_tpat_tarnix.avi"},
                    FolderCase{L"D:/v/c_tpat_tarnix.avi", L"E:/out/", L"E:/out/c_tpat_tarnix.avi"},
                    FolderCase{L"D:c_tpat_tarnix.avi", L"E:\\out", L"E:\\out\\c_tpat_tarnix.avi"}));

TConvertJobItem VideoJob()
{
    TConvertJobItem job;
    job.Source = L"D:\\v\\clip.tpat";
    job.Output = L"D:\\v\\clip_tpat_tarnix.avi";
    job.ExportVideo = true;
    job.ExportAudio = true;
    job.Reference = true;
    return job;
}

TEST(ApplyCommandLine, WithoutSwitchesTheJobIsTheNewJob)
{
    TConvertJobItem job = VideoJob();
    tarnix::ApplyCommandLine(TCommandLine{}, job);
    EXPECT_EQ(job.Output, L"D:\\v\\clip_tpat_tarnix.avi");
    EXPECT_TRUE(job.Reference);
    EXPECT_TRUE(job.ExportVideo);
    EXPECT_TRUE(job.ExportAudio);
}

TEST(ApplyCommandLine, PlainWritesPicturesAndOutGoesIntoTheFolder)
{
    TCommandLine options;
    options.Plain = true;
    options.OutputFolder = L"E:\\out";
    TConvertJobItem job = VideoJob();
    tarnix::ApplyCommandLine(options, job);
    EXPECT_EQ(job.Output, L"E:\\out\\clip_tpat_tarnix.avi");
    EXPECT_FALSE(job.Reference);
    EXPECT_TRUE(job.ExportVideo);
    EXPECT_TRUE(job.ExportAudio);
    EXPECT_EQ(job.Source, L"D:\\v\\clip.tpat");
    EXPECT_EQ(job.SoundTrack, 0);
}

TEST(ApplyCommandLine, TrackChoosesTheJobsSoundTrack)
{
    TCommandLine options;
    options.SoundTrack = 1;
    TConvertJobItem job = VideoJob();
    job.SoundTracks = {L"1: 48000 Hz stereo", L"2: 44100 Hz mono"};
    tarnix::ApplyCommandLine(options, job);
    EXPECT_EQ(job.SoundTrack, 1);
    EXPECT_EQ(job.SoundTracks.size(), 2u);
}

// The process's working folder for the scope, set as the file dialogs set
// it when the user goes to another folder; the one before comes back.
class TWorkingFolder {
public:
    explicit TWorkingFolder(const std::wstring& folder)
    {
        const DWORD length = GetCurrentDirectoryW(0, nullptr);
        before_.resize(length);
        before_.resize(GetCurrentDirectoryW(length, before_.data()));
        set_ = SetCurrentDirectoryW(folder.c_str()) == TRUE;
    }
    ~TWorkingFolder() { SetCurrentDirectoryW(before_.c_str()); }
    TWorkingFolder(const TWorkingFolder&) = delete;
    TWorkingFolder& operator=(const TWorkingFolder&) = delete;

    bool Set() const { return set_; }

private:
    std::wstring before_;
    bool set_ = false;
};

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

using CommandLineJobs = tarnix::test::JobsUiTest;

// "/out" with a folder relative to where the program starts: every job's
// output names that folder by its full path, so that the run writes there
// even when the working folder has moved in between (an open or save dialog
// moves it). A folder of the same name below the new working folder is
// where a relative output would go.
TEST_F(CommandLineJobs, OutWithARelativeFolderGivesFullOutputPathsThatHoldAfterTheWorkingFolderMoves)
{
    ASSERT_TRUE(CreateDirectoryW(dir.File(L"clips").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(dir.File(L"out put").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(dir.File(L"elsewhere").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(dir.File(L"elsewhere\\out put").c_str(), nullptr));
    Source(L"clip.tpat", VideoAudio());
    Source(L"clips\\tone.tpat", AudioOnly());

    tarnix::TCommandLineJobs made;
    {
        TWorkingFolder start(dir.Path());
        ASSERT_TRUE(start.Set());
        const tarnix::TCommandLineParse parsed =
            tarnix::ParseCommandLine({L"/plain", L"/out", L"out put", L"clip.tpat", L"clips\\tone.tpat"});
        ASSERT_TRUE(parsed.Ok) << tarnix::test::Narrow(parsed.Error);
        made = tarnix::MakeCommandLineJobs(parsed.Options, *list);
    }
    ASSERT_TRUE(made.Ok) << tarnix::test::Narrow(made.Error);
    const std::wstring outputs[] = {dir.File(L"out put\\clip_tpat_tarnix.avi"),
                                    dir.File(L"out put\\tone_tpat_tarnix.avi")};
    ASSERT_EQ(made.Jobs.size(), std::size(outputs));
    for (size_t i = 0; i < std::size(outputs); ++i)
        EXPECT_EQ(tarnix::test::Narrow(made.Jobs[i]->Output), tarnix::test::Narrow(outputs[i]));

    TWorkingFolder moved(dir.File(L"elsewhere"));
    ASSERT_TRUE(moved.Set());
    Create();
    for (auto& job : made.Jobs)
        Form().AppendJob(std::move(job));
    EXPECT_EQ(Form().RunJobs(), 0) << tarnix::test::Narrow(Status(0)) << " / " << tarnix::test::Narrow(Status(1));
    for (const std::wstring& output : outputs)
        EXPECT_TRUE(Exists(output)) << tarnix::test::Narrow(output);
    EXPECT_FALSE(Exists(dir.File(L"elsewhere\\out put\\clip_tpat_tarnix.avi")));
    EXPECT_FALSE(Exists(dir.File(L"elsewhere\\out put\\tone_tpat_tarnix.avi")));
}

} // namespace
