// The converter's command line as the parser sees it, case by case, and
// what its switches do to a new job.
#include "CommandLine.h"

#include <gtest/gtest.h>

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
}

} // namespace
