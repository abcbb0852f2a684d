// The built tarnixconv.exe started with a command line, as a shortcut, a
// drop on its icon or a script starts it: the jobs it makes, the run, the
// exit code, the outputs read back by ffprobe, and the message for a command
// line it cannot carry out (after which nothing runs).
#include "TestSupport.h"
#include "jobmodel/JobQueueText.h"

#include <tarnix/UniqueHandle.h>

#include <gtest/gtest.h>

#include <commctrl.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

using namespace tarnix::test;

namespace {

constexpr DWORD kRunTimeoutMs = 120000;
constexpr DWORD kWindowTimeoutMs = 60000;
constexpr int kMessageTextId = 0xFFFF;  // the text of a message box

const char kClip[] = "video 64 48 12 25 1\naudio 22050 1 1 16 11025\n";
const char kTone[] = "audio 22050 1 2 16 22050\n";

class TProgram {
public:
    // Starts the built converter with `arguments` in `folder`; its saved
    // job list is kept in `queueFolder` (by default the folder ".queue" in
    // `folder`), never in the prefix's own user folder.
    TProgram(const std::wstring& arguments, const std::wstring& folder, const std::wstring& queueFolder = L"")
    {
        const std::wstring exe = BinDir() + L"tarnixconv.exe";
        const std::wstring queue = queueFolder.empty() ? folder + L"\\.queue" : queueFolder;
        SetEnvironmentVariableW(L"TARNIX_QUEUE_DIR", queue.c_str());  // inherited by the program
        std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
        STARTUPINFOW si{sizeof si};
        PROCESS_INFORMATION pi{};
        started_ = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  folder.c_str(), &si, &pi) == TRUE;
        if (started_) {
            process_.reset(pi.hProcess);
            tarnix::ScopedHandle thread(pi.hThread);
            id_ = pi.dwProcessId;
        }
    }
    ~TProgram()
    {
        if (started_ && WaitForSingleObject(process_.get(), 0) != WAIT_OBJECT_0)
            TerminateProcess(process_.get(), 99);
    }
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    bool Started() const { return started_; }

    // The exit code; -1 when the program has not ended in time.
    long ExitCode(DWORD timeoutMs = kRunTimeoutMs)
    {
        if (WaitForSingleObject(process_.get(), timeoutMs) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(process_.get(), &code);
        return static_cast<long>(code);
    }

    // The first visible top-level window of the program with that class,
    // waited for; null when none came.
    HWND WaitForWindow(const wchar_t* className)
    {
        TSearch search{id_, className, nullptr};
        for (DWORD waited = 0; waited < kWindowTimeoutMs; waited += 100) {
            EnumWindows(FindWindowOf, reinterpret_cast<LPARAM>(&search));
            if (search.Found != nullptr || WaitForSingleObject(process_.get(), 100) == WAIT_OBJECT_0)
                break;
        }
        return search.Found;
    }

private:
    struct TSearch {
        DWORD Id;
        const wchar_t* ClassName;
        HWND Found;
    };
    static BOOL CALLBACK FindWindowOf(HWND hwnd, LPARAM param)
    {
        auto* s = reinterpret_cast<TSearch*>(param);
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        wchar_t name[64] = {};
        GetClassNameW(hwnd, name, 64);
        if (pid == s->Id && std::wstring(name) == s->ClassName && IsWindowVisible(hwnd)) {
            s->Found = hwnd;
            return FALSE;
        }
        return TRUE;
    }

    bool started_ = false;
    DWORD id_ = 0;
    tarnix::ScopedHandle process_;
};

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The AVI files in a folder.
int AviCount(const std::wstring& folder)
{
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\*.avi").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    int count = 0;
    do
        ++count;
    while (FindNextFileW(search, &found) == TRUE);
    FindClose(search);
    return count;
}

TEST(CommandLineProgram, RunExitWritesEveryFilesReferenceOutputBesideItAndEndsWithZero)
{
    TempDir dir;
    CreateDirectoryW(dir.File(L"My Clips").c_str(), nullptr);
    const std::wstring clip = dir.File(L"My Clips\\clip one.tpat");
    const std::wstring tone = dir.File(L"My Clips\\tone.tpat");
    WriteFileBytes(clip, kClip);
    WriteFileBytes(tone, kTone);

    TProgram program(L"/run /exit " + Quoted(clip) + L" " + Quoted(tone), dir.Path());
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.ExitCode(), 0);

    // Reference video whenever there is video, as for a dropped file.
    ProbeResult video = Ffprobe(dir.File(L"My Clips\\clip one_tpat_tarnix.avi"));
    ASSERT_TRUE(video.ok) << video.warnings;
    ASSERT_EQ(video.streams.size(), 2u);
    EXPECT_EQ(video.streams[0]["codec_tag_string"], "trnx");
    EXPECT_EQ(video.streams[0]["nb_frames"], "12");
    EXPECT_EQ(video.streams[1]["codec_name"], "pcm_s16le");
    EXPECT_EQ(video.streams[1]["sample_rate"], "22050");

    ProbeResult audio = Ffprobe(dir.File(L"My Clips\\tone_tpat_tarnix.avi"));
    ASSERT_TRUE(audio.ok) << audio.warnings;
    ASSERT_EQ(audio.streams.size(), 1u);
    EXPECT_EQ(audio.streams[0]["codec_name"], "pcm_s16le");
    EXPECT_EQ(audio.streams[0]["channels"], "2");
}

TEST(CommandLineProgram, PlainAndOutWritePicturesIntoTheFolderForRelativePaths)
{
    TempDir dir;
    WriteFileBytes(dir.File(L"clip.tpat"), kClip);
    CreateDirectoryW(dir.File(L"out put").c_str(), nullptr);

    // Paths relative to the folder the program starts in; switches in
    // any case.
    TProgram program(L"/PLAIN /Out \"out put\" /RUN /Exit clip.tpat", dir.Path());
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.ExitCode(), 0);

    EXPECT_FALSE(Exists(dir.File(L"clip_tpat_tarnix.avi")));
    ProbeResult probe = Ffprobe(dir.File(L"out put\\clip_tpat_tarnix.avi"));
    ASSERT_TRUE(probe.ok) << probe.warnings;
    ASSERT_EQ(probe.streams.size(), 2u);
    EXPECT_EQ(probe.streams[0]["codec_name"], "rawvideo");
    EXPECT_EQ(probe.streams[0]["width"], "64");
    EXPECT_EQ(probe.streams[0]["height"], "48");
    EXPECT_EQ(probe.streams[0]["nb_frames"], "12");
}

TEST(CommandLineProgram, ExitCodeIsTheNumberOfJobsThatDidNotComplete)
{
    TempDir dir;
    // Two jobs whose sound has a scale of 0: their exports fail, and the
    // run goes on past them.
    WriteFileBytes(dir.File(L"good.tpat"), kClip);
    for (const wchar_t* name : {L"bad1", L"bad2"})
        WriteFileBytes(dir.File(std::wstring(name) + L".tpat"), "video 64 48 12 25 1\naudio 22050 0 1 16 11025\n");

    TProgram program(L"/plain /run /exit bad1.tpat good.tpat bad2.tpat", dir.Path());
    ASSERT_TRUE(program.Started());
    // The window closes after the run: one message at its end names the
    // jobs that did not complete, each with its whole status.
    HWND box = program.WaitForWindow(L"#32770");
    ASSERT_NE(box, nullptr) << "the failures were not said";
    wchar_t text[4096] = {};
    GetDlgItemTextW(box, kMessageTextId, text, 4096);
    const std::wstring message = text;
    EXPECT_EQ(message.rfind(L"2 jobs of the run did not complete:\n\n", 0), 0u) << Narrow(message);
    for (const wchar_t* name : {L"bad1", L"bad2"})
        EXPECT_NE(message.find(dir.File(std::wstring(name) + L"_tpat_tarnix.avi") + L"\n    ゼロによる除算\n"),
                  std::wstring::npos)
            << Narrow(message);
    EXPECT_EQ(message.find(L"good_tpat_tarnix.avi"), std::wstring::npos) << Narrow(message);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(program.ExitCode(), 2);
    ProbeResult probe = Ffprobe(dir.File(L"good_tpat_tarnix.avi"));
    ASSERT_TRUE(probe.ok) << probe.warnings;
    EXPECT_EQ(probe.streams[0]["nb_frames"], "12");
}

TEST(CommandLineProgram, WithoutRunTheFilesWaitAsJobsInTheWindow)
{
    TempDir dir;
    WriteFileBytes(dir.File(L"clip.tpat"), kClip);
    WriteFileBytes(dir.File(L"tone.tpat"), kTone);

    TProgram program(Quoted(dir.File(L"clip.tpat")) + L" " + Quoted(dir.File(L"tone.tpat")), dir.Path());
    ASSERT_TRUE(program.Started());
    HWND main = program.WaitForWindow(L"TMainForm");
    ASSERT_NE(main, nullptr);
    HWND list = FindWindowExW(main, nullptr, WC_LISTVIEWW, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
    // "Run" is there to be pressed; nothing has run.
    HWND run = FindWindowExW(main, nullptr, WC_BUTTONW, L"Run");
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(IsWindowEnabled(run));
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.ExitCode(), 0);
    EXPECT_EQ(AviCount(dir.Path()), 0);
}

struct ErrorCase {
    const char* Name;
    const wchar_t* Arguments;  // run in a folder holding good.tpat
    const wchar_t* Said;       // a part of the message
    long ExitCode;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.Name; }

class CommandLineProgramError : public testing::TestWithParam<ErrorCase> {};

TEST_P(CommandLineProgramError, SaysWhichWithTheUsageAndRunsNothing)
{
    TempDir dir;
    WriteFileBytes(dir.File(L"good.tpat"), kClip);

    TProgram program(GetParam().Arguments, dir.Path());
    ASSERT_TRUE(program.Started());
    HWND box = program.WaitForWindow(L"#32770");
    ASSERT_NE(box, nullptr) << "no message box";
    wchar_t text[2048] = {};
    GetDlgItemTextW(box, kMessageTextId, text, 2048);
    const std::wstring message = text;
    EXPECT_NE(message.find(GetParam().Said), std::wstring::npos) << Narrow(message);
    EXPECT_NE(message.find(L"Usage: tarnixconv.exe [switches] [FILE ...]"), std::wstring::npos) << Narrow(message);
    wchar_t caption[128] = {};
    GetWindowTextW(box, caption, 128);
    EXPECT_EQ(std::wstring(caption), L"Tarnix Reader Codec");
    PostMessageW(box, WM_COMMAND, IDOK, 0);

    EXPECT_EQ(program.ExitCode(), GetParam().ExitCode);
    EXPECT_EQ(AviCount(dir.Path()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineProgramError,
    testing::Values(ErrorCase{"unknown switch", L"/run /exit /bogus good.tpat", L"Unknown switch: /bogus", 1},
                    ErrorCase{"out without its folder", L"/run /exit good.tpat /out", L"/out needs a folder", 1},
                    ErrorCase{"exit without run", L"/exit good.tpat", L"/exit works only together with /run", 1},
                    ErrorCase{"a file that cannot be opened", L"/run /exit good.tpat missing.tpat",
                              L"missing.tpat", 2},
                    ErrorCase{"a folder that does not exist", L"/out nowhere /run /exit good.tpat",
                              L"nowhere does not exist", 1}));

// ------------------------------------------------ outputs and the saved list

std::vector<tarnix::TQueuedJob> SavedJobs(const std::wstring& queueFolder)
{
    const tarnix::TJobQueueParse parse = tarnix::ParseJobQueue(ReadFileBytes(queueFolder + L"\\tarnixconv-jobs.txt"));
    EXPECT_TRUE(parse.Ok) << Narrow(parse.Error);
    return parse.Jobs;
}

// A saved list of one waiting job of `source` writing `output`, as an
// earlier start of the program left it.
void SaveWaitingJob(const std::wstring& queueFolder, const std::wstring& source, const std::wstring& output,
                    const std::wstring& status = L"")
{
    std::vector<tarnix::TQueuedJob> jobs(1);
    tarnix::TConvertJobItem& job = jobs[0].Job;
    job.Source = source;
    job.Output = output;
    job.Summary = {RX_SIZE_SOURCE_SUMMARY, RX_KIND_VIDEO | RX_KIND_AUDIO};
    job.Video = {RX_SIZE_VIDEO_FORMAT, 12, 25, 1, 64, 48, 24};
    job.Audio = {RX_SIZE_AUDIO_FORMAT, 11025, 22050, 1, 1, 16, 2};
    job.ExportVideo = job.ExportAudio = true;
    job.Status = status;
    CreateDirectoryW(queueFolder.c_str(), nullptr);
    WriteFileBytes(queueFolder + L"\\tarnixconv-jobs.txt", tarnix::FormatJobQueue(jobs));
}

const std::string kUserText = "the user's own file\r\n";

struct NameCase {
    const char* Name;
    std::function<void(TempDir&)> Before;  // in the folder, before the start
    const wchar_t* Arguments;
    std::vector<std::wstring> Outputs;     // AVI files the run writes, in the folder
    std::vector<std::wstring> Untouched;   // files that must stay as they were
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.Name; }

class CommandLineNames : public testing::TestWithParam<NameCase> {};

TEST_P(CommandLineNames, EveryJobWritesAFileOfItsOwnAndNoFileIsReplaced)
{
    const NameCase& c = GetParam();
    TempDir dir;
    WriteFileBytes(dir.File(L"clip.tpat"), kClip);
    WriteFileBytes(dir.File(L"tone.tpat"), kTone);
    c.Before(dir);
    std::map<std::wstring, std::string> before;
    for (const std::wstring& name : c.Untouched)
        before[name] = ReadFileBytes(dir.File(name));

    TProgram program(c.Arguments, dir.Path());
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.ExitCode(), 0);
    for (const std::wstring& name : c.Outputs) {
        ProbeResult probe = Ffprobe(dir.File(name));
        EXPECT_TRUE(probe.ok) << Narrow(name) << " " << probe.warnings;
    }
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(ReadFileBytes(dir.File(name)), bytes) << Narrow(name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineNames,
    testing::Values(
        NameCase{"SameSourceTwice", [](TempDir&) {}, L"/run /exit clip.tpat clip.tpat",
                 {L"clip_tpat_tarnix.avi", L"clip_tpat_tarnix-2.avi"}, {}},
        NameCase{"AFileOfTheUsersAtTheName",
                 [](TempDir& d) { WriteFileBytes(d.File(L"clip_tpat_tarnix.avi"), kUserText); },
                 L"/plain /run /exit clip.tpat", {L"clip_tpat_tarnix-2.avi"}, {L"clip_tpat_tarnix.avi"}},
        // The earlier run's job is in the saved list, completed, and its
        // file is there: neither is run over.
        NameCase{"AFileOfAnEarlierRun",
                 [](TempDir& d) {
                     TProgram first(L"/run /exit clip.tpat", d.Path());
                     EXPECT_EQ(first.ExitCode(), 0);
                 },
                 L"/run /exit clip.tpat", {L"clip_tpat_tarnix-2.avi"}, {L"clip_tpat_tarnix.avi"}},
        // A job of the saved list will write the name; its file is not
        // there yet.
        NameCase{"ANameOfAJobOfTheSavedList",
                 [](TempDir& d) {
                     SaveWaitingJob(d.File(L".queue"), d.File(L"tone.tpat"), d.File(L"clip_tpat_tarnix.avi"));
                 },
                 L"/run /exit clip.tpat", {L"clip_tpat_tarnix.avi", L"clip_tpat_tarnix-2.avi"}, {}}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.Name); });

TEST(CommandLineProgram, ARunSkipsAJobWhoseOutputExistsSaysWhyAndCountsIt)
{
    TempDir dir;
    WriteFileBytes(dir.File(L"clip.tpat"), kClip);
    WriteFileBytes(dir.File(L"tone.tpat"), kTone);
    const std::wstring queue = dir.File(L".queue");
    // A job of the saved list whose output is a file of the user's now.
    SaveWaitingJob(queue, dir.File(L"clip.tpat"), dir.File(L"mine.avi"), L"Interrupted");
    WriteFileBytes(dir.File(L"mine.avi"), kUserText);

    TProgram program(L"/run /exit tone.tpat", dir.Path());
    ASSERT_TRUE(program.Started());
    HWND box = program.WaitForWindow(L"#32770");
    ASSERT_NE(box, nullptr) << "nothing said why";
    wchar_t text[2048] = {};
    GetDlgItemTextW(box, kMessageTextId, text, 2048);
    EXPECT_NE(std::wstring(text).find(dir.File(L"mine.avi") + L"\n    Skipped: the output file exists\n"),
              std::wstring::npos)
        << Narrow(text);
    EXPECT_NE(std::wstring(text).find(L"1 job was not run because its output file exists"), std::wstring::npos)
        << Narrow(text);
    EXPECT_NE(std::wstring(text).find(L"/replace"), std::wstring::npos) << Narrow(text);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(program.ExitCode(), 1);  // the skipped job did not complete

    EXPECT_EQ(ReadFileBytes(dir.File(L"mine.avi")), kUserText);
    EXPECT_TRUE(Ffprobe(dir.File(L"tone_tpat_tarnix.avi")).ok);
    const auto saved = SavedJobs(queue);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].Job.Status, L"Skipped: the output file exists");
    EXPECT_EQ(saved[1].Job.Status, L"Completed");
}

TEST(CommandLineProgram, ReplaceLetsTheRunReplaceAnOutputThatExists)
{
    TempDir dir;
    WriteFileBytes(dir.File(L"clip.tpat"), kClip);
    const std::wstring queue = dir.File(L".queue");
    SaveWaitingJob(queue, dir.File(L"clip.tpat"), dir.File(L"mine.avi"), L"Interrupted");
    WriteFileBytes(dir.File(L"mine.avi"), kUserText);

    TProgram program(L"/plain /run /exit /replace", dir.Path());
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.ExitCode(), 0);
    ProbeResult probe = Ffprobe(dir.File(L"mine.avi"));
    ASSERT_TRUE(probe.ok) << probe.warnings;
    EXPECT_EQ(probe.streams[0]["nb_frames"], "12");
    ASSERT_EQ(SavedJobs(queue).size(), 1u);
    EXPECT_EQ(SavedJobs(queue)[0].Job.Status, L"Completed");
}

TEST(CommandLineProgram, NoQueueNeitherReadsNorWritesTheSavedList)
{
    TempDir dir;
    WriteFileBytes(dir.File(L"clip.tpat"), kClip);
    const std::wstring queue = dir.File(L".queue");
    SaveWaitingJob(queue, dir.File(L"clip.tpat"), dir.File(L"saved.avi"));
    const std::string savedBefore = ReadFileBytes(queue + L"\\tarnixconv-jobs.txt");

    TProgram program(L"/noqueue /run /exit clip.tpat", dir.Path());
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.ExitCode(), 0);
    EXPECT_TRUE(Exists(dir.File(L"clip_tpat_tarnix.avi")));
    EXPECT_FALSE(Exists(dir.File(L"saved.avi")));  // the saved job did not run
    EXPECT_EQ(ReadFileBytes(queue + L"\\tarnixconv-jobs.txt"), savedBefore);
}

TEST(CommandLineProgram, AJobRunningWhenTheProgramIsKilledComesBackInterruptedAndRunsAgain)
{
    TempDir dir;
    // Hours of reference frames: still running when it is killed.
    WriteFileBytes(dir.File(L"long.tpat"), "video 320 240 100000000 25 1\n");
    const std::wstring queue = dir.File(L".queue");
    const std::wstring queueFile = queue + L"\\tarnixconv-jobs.txt";
    {
        // The whole path on the command line: its folder's name, unique to
        // this test, picks the process to kill.
        TProgram program(L"/run " + Quoted(dir.File(L"long.tpat")), dir.Path());
        ASSERT_TRUE(program.Started());
        bool running = false;
        for (DWORD waited = 0; !running && waited < kWindowTimeoutMs; waited += 100) {
            Sleep(100);
            running = Exists(queueFile) && ReadFileBytes(queueFile).find("running=1\n") != std::string::npos;
        }
        ASSERT_TRUE(running) << "the job never ran";
        // SIGKILL from outside, as a crash or the task manager ends it: the
        // Wine process whose command line names this test's source.
        const std::wstring folder = dir.Path();
        const std::string folderName = Narrow(folder.substr(folder.find_last_of(L'\\') + 1));
        const CommandResult kill = RunHostCommand(
            "for p in /proc/[0-9]*; do "
            "  c=$(tr '\\0' ' ' < $p/cmdline 2>/dev/null) || continue; "
            "  case \"$c\" in *tarnixconv.exe*) ;; *) continue ;; esac; "
            "  case \"$c\" in *" + ShellQuote(folderName + "\\long.tpat") + "*) kill -9 ${p#/proc/} && echo killed ;; esac; "
            "done");
        ASSERT_NE(kill.out.find("killed"), std::string::npos) << kill.out << kill.err;
        EXPECT_NE(program.ExitCode(10000), -1) << "still running after kill -9";
    }
    // What the killed program left: the job marked as running.
    ASSERT_EQ(SavedJobs(queue).size(), 1u);
    EXPECT_TRUE(SavedJobs(queue)[0].Running);

    // Started again: the job is there, interrupted.
    {
        TProgram program(L"", dir.Path());
        ASSERT_TRUE(program.Started());
        ASSERT_NE(program.WaitForWindow(L"TMainForm"), nullptr);
        std::vector<tarnix::TQueuedJob> saved;
        for (DWORD waited = 0; waited < kWindowTimeoutMs; waited += 100) {
            saved = SavedJobs(queue);
            if (!saved.empty() && !saved[0].Running)
                break;
            Sleep(100);
        }
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_FALSE(saved[0].Running);
        EXPECT_EQ(saved[0].Job.Status, L"Interrupted");
        PostMessageW(program.WaitForWindow(L"TMainForm"), WM_CLOSE, 0, 0);
        EXPECT_EQ(program.ExitCode(), 0);
    }
    // And it runs again (its source made short, its partial output replaced).
    WriteFileBytes(dir.File(L"long.tpat"), "video 320 240 10 25 1\n");
    TProgram again(L"/run /exit /replace", dir.Path());
    ASSERT_TRUE(again.Started());
    EXPECT_EQ(again.ExitCode(), 0);
    ProbeResult probe = Ffprobe(dir.File(L"long_tpat_tarnix.avi"));
    ASSERT_TRUE(probe.ok) << probe.warnings;
    EXPECT_EQ(probe.streams[0]["nb_frames"], "10");
    EXPECT_EQ(SavedJobs(queue)[0].Job.Status, L"Completed");
}

TEST(CommandLineProgram, ADamagedSavedListIsSetAsideWithAMessageAndTheProgramStarts)
{
    TempDir dir;
    WriteFileBytes(dir.File(L"clip.tpat"), kClip);
    const std::wstring queue = dir.File(L".queue");
    CreateDirectoryW(queue.c_str(), nullptr);
    const std::string garbage = "tarnixconv-queue 1\njob\nsource=a.tpat\noutp";  // cut in the middle
    WriteFileBytes(queue + L"\\tarnixconv-jobs.txt", garbage);

    TProgram program(Quoted(dir.File(L"clip.tpat")), dir.Path());
    ASSERT_TRUE(program.Started());
    HWND box = program.WaitForWindow(L"#32770");
    ASSERT_NE(box, nullptr) << "nothing said";
    wchar_t text[2048] = {};
    GetDlgItemTextW(box, kMessageTextId, text, 2048);
    EXPECT_NE(std::wstring(text).find(L"cannot be read"), std::wstring::npos) << Narrow(text);
    EXPECT_NE(std::wstring(text).find(L"tarnixconv-jobs.txt.damaged"), std::wstring::npos) << Narrow(text);
    PostMessageW(box, WM_COMMAND, IDOK, 0);

    // The program starts with the command line's job alone.
    HWND main = program.WaitForWindow(L"TMainForm");
    ASSERT_NE(main, nullptr);
    HWND list = FindWindowExW(main, nullptr, WC_LISTVIEWW, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_EQ(ReadFileBytes(queue + L"\\tarnixconv-jobs.txt.damaged"), garbage);
    const auto saved = SavedJobs(queue);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].Job.Source, dir.File(L"clip.tpat"));
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.ExitCode(), 0);
}

} // namespace
