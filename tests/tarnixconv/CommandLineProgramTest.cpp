// The built tarnixconv.exe started with a command line, as a shortcut, a
// drop on its icon or a script starts it: the jobs it makes, the run, the
// exit code, the outputs read back by ffprobe, and the message for a command
// line it cannot carry out (after which nothing runs).
#include "TestSupport.h"
#include "jobmodel/JobQueueText.h"

#include <tarnix/Path.h>
#include <tarnix/TextConversion.h>
#include <tarnix/UniqueHandle.h>

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace tarnix::test;

namespace {

constexpr DWORD kRunTimeoutMs = 120000;
constexpr DWORD kWindowTimeoutMs = 60000;
constexpr int kMessageTextId = 0xFFFF;  // the text of a message box

const char kClip[] = "video 64 48 12 25 1\naudio 22050 1 1 16 11025\n";
const char kTone[] = "audio 22050 1 2 16 22050\n";

// How a program is started besides its arguments.
struct TStart {
    std::wstring Exe;          // empty: the built tarnixconv.exe
    std::wstring ErrorFile;    // empty: no standard error; else a file that receives it
    std::vector<std::pair<std::wstring, std::wstring>> Environment;  // variables set for the program
    std::wstring QueueFolder;  // empty: the folder ".queue" in the program's folder
};

class TProgram {
public:
    // Starts the built converter with `arguments` in `folder`; its saved
    // job list is kept in start.QueueFolder (by default the folder ".queue"
    // in `folder`), never in the prefix's own user folder.
    TProgram(const std::wstring& arguments, const std::wstring& folder, const TStart& start = {})
    {
        const std::wstring exe = start.Exe.empty() ? BinDir() + L"tarnixconv.exe" : start.Exe;
        const std::wstring queue = start.QueueFolder.empty() ? folder + L"\\.queue" : start.QueueFolder;
        SetEnvironmentVariableW(L"TARNIX_QUEUE_DIR", queue.c_str());  // inherited by the program
        std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
        STARTUPINFOW si{sizeof si};
        PROCESS_INFORMATION pi{};
        // Standard error to a file, as a script's redirection gives it (a
        // pipe would wait for Wine's desktop process, which inherits it).
        tarnix::ScopedHandle error;
        if (!start.ErrorFile.empty()) {
            SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
            error.reset(CreateFileW(start.ErrorFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            si.dwFlags = STARTF_USESTDHANDLES;
            si.hStdInput = nullptr;
            si.hStdOutput = nullptr;
            si.hStdError = error.get();
        }
        // The variables go to the program through this process's
        // environment, which it inherits; they are taken back afterwards.
        std::vector<std::pair<std::wstring, std::wstring>> previous;
        for (const auto& [name, value] : start.Environment) {
            wchar_t old[256] = {};
            const DWORD length = GetEnvironmentVariableW(name.c_str(), old, 256);
            previous.emplace_back(name, length > 0 && length < 256 ? old : L"");
            SetEnvironmentVariableW(name.c_str(), value.c_str());
        }
        started_ = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, error ? TRUE : FALSE, 0,
                                  nullptr, folder.c_str(), &si, &pi) == TRUE;
        for (const auto& [name, value] : previous)
            SetEnvironmentVariableW(name.c_str(), value.empty() ? nullptr : value.c_str());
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

// The whole text of a file read as UTF-8 (the program's standard error and
// its log); empty when there is none.
std::wstring TextOf(const std::wstring& path)
{
    if (!Exists(path))
        return {};
    const std::string bytes = ReadFileBytes(path);
    return tarnix::text::FromUtf8(bytes);
}

bool Says(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

TEST(CommandLineProgram, ExitCodeIsTheNumberOfJobsThatDidNotComplete)
{
    TempDir dir;
    // Two jobs whose sound has a scale of 0: their exports fail, and the
    // run goes on past them.
    WriteFileBytes(dir.File(L"good.tpat"), kClip);
    for (const wchar_t* name : {L"bad1", L"bad2"})
        WriteFileBytes(dir.File(std::wstring(name) + L".tpat"), "video 64 48 12 25 1\naudio 22050 0 1 16 11025\n");

    TStart start;
    start.ErrorFile = dir.File(L"err.txt");
    TProgram program(L"/plain /run /exit bad1.tpat good.tpat bad2.tpat", dir.Path(), start);
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.ExitCode(), 2);
    ProbeResult probe = Ffprobe(dir.File(L"good_tpat_tarnix.avi"));
    ASSERT_TRUE(probe.ok) << probe.warnings;
    EXPECT_EQ(probe.streams[0]["nb_frames"], "12");
    // Nobody is asked: each job that did not complete is named with its
    // whole status on standard error and in the log, the one that did is
    // not an error.
    const std::wstring error = TextOf(start.ErrorFile), log = TextOf(dir.File(L"tarnixconv.log"));
    for (const wchar_t* name : {L"bad1", L"bad2"}) {
        const std::wstring line = dir.File(std::wstring(name) + L".tpat") + L": ゼロによる除算";
        EXPECT_TRUE(Says(error, line)) << Narrow(error);
        EXPECT_TRUE(Says(log, line)) << Narrow(log);
    }
    EXPECT_FALSE(Says(error, L"good.tpat")) << Narrow(error);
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

// Without /exit somebody is there: the message box says it and waits.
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
    testing::Values(ErrorCase{"unknown switch", L"/run /bogus good.tpat", L"Unknown switch: /bogus", 1},
                    ErrorCase{"out without its folder", L"/run good.tpat /out", L"/out needs a folder", 1},
                    ErrorCase{"a file that cannot be opened", L"/run good.tpat missing.tpat", L"missing.tpat", 2},
                    ErrorCase{"a folder that does not exist", L"/out nowhere /run good.tpat",
                              L"nowhere does not exist", 1}));

struct UnattendedCase {
    const char* Name;
    const wchar_t* Arguments;  // run in a folder holding good.tpat and the folder out
    const wchar_t* Said;       // a part of the error
    long ExitCode;
    const wchar_t* Log;        // where the log is, in the folder; nullptr: no folder for one
};

void PrintTo(const UnattendedCase& c, std::ostream* os) { *os << c.Name; }

class CommandLineUnattended : public testing::TestWithParam<UnattendedCase> {};

// With /exit nobody is there: nothing waits, the program ends by itself with
// its exit code, and the error goes to standard error and to the log file.
TEST_P(CommandLineUnattended, EndsByItselfWithTheErrorOnStandardErrorAndInTheLog)
{
    const UnattendedCase& c = GetParam();
    TempDir dir;
    WriteFileBytes(dir.File(L"good.tpat"), kClip);
    CreateDirectoryW(dir.File(L"out").c_str(), nullptr);
    // A job whose sound has a scale of 0 fails in the run.
    WriteFileBytes(dir.File(L"bad.tpat"), "video 64 48 12 25 1\naudio 22050 0 1 16 11025\n");

    TStart start;
    start.ErrorFile = dir.File(L"err.txt");
    {
        TProgram program(c.Arguments, dir.Path(), start);
        ASSERT_TRUE(program.Started());
        EXPECT_EQ(program.ExitCode(), c.ExitCode) << "-1: it did not end by itself";
    }
    const std::wstring error = TextOf(start.ErrorFile);
    EXPECT_TRUE(Says(error, c.Said)) << Narrow(error);
    if (c.Log) {
        const std::wstring log = TextOf(dir.File(c.Log));
        EXPECT_TRUE(Says(log, c.Said)) << Narrow(log);
        EXPECT_TRUE(Says(log, L"exit code " + std::to_wstring(c.ExitCode))) << Narrow(log);
        EXPECT_FALSE(Says(log, L"Usage:")) << Narrow(log);  // the usage goes to standard error only
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineUnattended,
    testing::Values(
        UnattendedCase{"unknown switch", L"/run /exit good.tpat /bogus", L"Unknown switch: /bogus", 1,
                       L"tarnixconv.log"},
        UnattendedCase{"exit without run", L"/exit good.tpat", L"/exit works only together with /run", 1,
                       L"tarnixconv.log"},
        UnattendedCase{"a file that cannot be opened", L"/run /exit /out out good.tpat missing.tpat",
                       L"missing.tpat", 2, L"out\\tarnixconv.log"},
        UnattendedCase{"a folder that does not exist", L"/out nowhere /run /exit good.tpat",
                       L"nowhere does not exist", 1, nullptr},
        UnattendedCase{"a job that fails", L"/plain /out out /run /exit good.tpat bad.tpat",
                       L"bad.tpat: ゼロによる除算", 1, L"out\\tarnixconv.log"}));

// A folder with a copy of the program and of the plug-ins it needs beside it.
class TProgramFolder {
public:
    explicit TProgramFolder(std::initializer_list<std::wstring> plugins)
    {
        EXPECT_TRUE(CopyFileW((BinDir() + L"tarnixconv.exe").c_str(), Exe().c_str(), FALSE));
        for (const std::wstring& plugin : plugins)
            EXPECT_TRUE(CopyFileW((BinDir() + plugin).c_str(), dir_.File(std::wstring(FileName(plugin))).c_str(),
                                  FALSE))
                << Narrow(plugin);
    }
    std::wstring Exe() const { return dir_.File(L"tarnixconv.exe"); }
    const TempDir& Dir() const { return dir_; }

private:
    static std::wstring_view FileName(const std::wstring& path) { return tarnix::FileName(path); }
    TempDir dir_;
};

// A source whose open never returns (a fixture plug-in): the open runs out
// of time, the file counts as one that cannot be opened, and the program
// ends by itself.
TEST(CommandLineUnattendedSource, AnOpenThatNeverReturnsEndsTheProgramWithTheFileNamed)
{
    TProgramFolder folder{L"fixtures\\openhang.rxp"};
    const std::wstring source = folder.Dir().File(L"hangs.fxa");
    WriteFileBytes(source, "source");
    TStart start;
    start.Exe = folder.Exe();
    start.ErrorFile = folder.Dir().File(L"err.txt");
    start.Environment = {{L"TARNIXCONV_OPEN_LIMIT_MS", L"1500"}};
    {
        TProgram program(L"/plain /run /exit hangs.fxa", folder.Dir().Path(), start);
        ASSERT_TRUE(program.Started());
        EXPECT_EQ(program.ExitCode(), 1) << "-1: it did not end by itself";
    }
    const std::wstring error = TextOf(start.ErrorFile);
    EXPECT_TRUE(Says(error, source + L" は開けません - the open did not finish within 1500 ms")) << Narrow(error);
    const std::wstring log = TextOf(folder.Dir().File(L"tarnixconv.log"));
    EXPECT_TRUE(Says(log, L"hangs.fxa")) << Narrow(log);
}

// A source that stops delivering in the middle of the run (a fixture whose
// read of frame 3 never returns): its job fails with a clear status, the
// next job completes, and the program ends by itself.
TEST(CommandLineUnattendedSource, ASourceThatStopsFailsItsJobAndTheRunGoesOn)
{
    TProgramFolder folder{L"fixtures\\hang.rxp", L"testpattern.rxp"};
    WriteFileBytes(folder.Dir().File(L"stops.fxa"), "source");
    WriteFileBytes(folder.Dir().File(L"clip.tpat"), kClip);
    TStart start;
    start.Exe = folder.Exe();
    start.ErrorFile = folder.Dir().File(L"err.txt");
    start.Environment = {{L"TARNIXCONV_STALL_LIMIT_MS", L"1500"}};
    {
        TProgram program(L"/plain /run /exit stops.fxa clip.tpat", folder.Dir().Path(), start);
        ASSERT_TRUE(program.Started());
        EXPECT_EQ(program.ExitCode(), 1) << "-1: it did not end by itself";
    }
    const std::wstring error = TextOf(start.ErrorFile);
    EXPECT_TRUE(Says(error, L"stops.fxa: The source stopped delivering: nothing came for 1500 ms")) << Narrow(error);
    EXPECT_FALSE(Says(error, L"clip.tpat")) << Narrow(error);
    const std::wstring log = TextOf(folder.Dir().File(L"tarnixconv.log"));
    EXPECT_TRUE(Says(log, L"clip_tpat_tarnix.avi: Completed")) << Narrow(log);
    ProbeResult probe = Ffprobe(folder.Dir().File(L"clip_tpat_tarnix.avi"), "-count_frames");
    ASSERT_TRUE(probe.ok) << probe.warnings;
    EXPECT_EQ(probe.streams[0]["nb_read_frames"], "12");
}

} // namespace

namespace {

// Damaged movies: small files made by ffmpeg, damaged here, each converted
// by the program with /plain /run /exit as a batch would.

using Damage = std::function<void(std::string& bytes)>;

void Truncate(std::string& b) { b.resize(b.size() / 2); }
void ZeroHeader(std::string& b) { std::fill_n(b.begin(), std::min<size_t>(512, b.size()), '\0'); }
void FlipBytes(std::string& b)
{
    for (size_t i = b.size() / 8; i < b.size(); i += 61)
        b[i] = char(~b[i]);
}

// Applies `patch` at the first `pattern` after `from` occurrences of it.
Damage AtPattern(std::string pattern, int skip, std::function<void(std::string&, size_t)> patch)
{
    return [=](std::string& b) {
        size_t at = b.find(pattern);
        for (int i = 0; i < skip && at != std::string::npos; ++i)
            at = b.find(pattern, at + 1);
        ASSERT_NE(at, std::string::npos) << "the file has no " << pattern;
        patch(b, at);
    };
}

void PutLe32(std::string& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (8 * i));
}

// The second sound chunk of an AVI claims almost 4 GB, and the index that
// would tell the real size is gone.
void AbsurdSoundChunk(std::string& b)
{
    AtPattern("01wb", 1, [](std::string& s, size_t at) { PutLe32(s, at + 4, 0xFFFFFFF0); })(b);
    AtPattern("idx1", 0, [](std::string& s, size_t at) { s.replace(at, 4, "JUNK"); })(b);
}

const Damage kTimecodeScaleZero = AtPattern("\x2A\xD7\xB1", 0, [](std::string& b, size_t at) {
    std::fill_n(b.begin() + long(at + 4), uint8_t(b[at + 3]) & 0x7F, '\0');
});
const Damage kRateCodeZero = AtPattern(std::string("\x00\x00\x01\xB3", 4), 0,
                                       [](std::string& b, size_t at) { b[at + 7] = char(b[at + 7] & 0xF0); });
const Damage kSize4095 = AtPattern(std::string("\x00\x00\x01\xB3", 4), 0, [](std::string& b, size_t at) {
    b[at + 4] = b[at + 5] = b[at + 6] = '\xFF';
});

// The ffmpeg arguments of each kind of source: one second, 25 frames of
// 160x120, with sound where the kind has it.
std::string MakeArguments(const std::string& kind)
{
    const std::string video = " -f lavfi -i testsrc=size=160x120:rate=25:duration=1";
    const std::string sound = " -f lavfi -i sine=frequency=440:sample_rate=22050:duration=1";
    if (kind == "avi")
        return video + sound + " -c:v mjpeg -c:a pcm_s16le -f avi";
    if (kind == "mp4")
        return video + sound + " -c:v libx264 -c:a aac -f mp4";
    if (kind == "mkv")
        return video + " -c:v libx264 -f matroska";
    if (kind == "mpg")
        return video + " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -c:v mpeg1video -c:a mp2 -f mpeg";
    return sound + " -f wav";
}

enum class TOutcome {
    Completes,  // exit code 0, every frame (25) in the output
    Fails,      // exit code 1, the file and Said on standard error and in the log
    EndsEither, // the program ends by itself; when it fails, the error says which file
};

struct DamagedCase {
    const char* Name;
    const char* Kind;
    Damage Harm;  // empty: the file as ffmpeg made it
    TOutcome Outcome;
    const wchar_t* Said;
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.Name; }

class DamagedMovie : public testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedMovie, NeverStopsTheBatchAndIsReportedWhenItFails)
{
    const DamagedCase& c = GetParam();
    TempDir dir;
    const std::wstring source = dir.File(L"movie." + Widen(c.Kind));
    const CommandResult made = RunHostCommand("ffmpeg -v error -y" + MakeArguments(c.Kind) + " " +
                                              ShellQuote(UnixPath(source)));
    ASSERT_EQ(made.exitCode, 0) << made.err;
    if (c.Harm) {
        std::string bytes = ReadFileBytes(source);
        ASSERT_NO_FATAL_FAILURE(c.Harm(bytes));
        WriteFileBytes(source, bytes);
    }
    CreateDirectoryW(dir.File(L"out").c_str(), nullptr);

    TStart start;
    start.ErrorFile = dir.File(L"err.txt");
    // Shorter than the program's 30 s, and far beyond a first open here
    // (about 3 s) under a loaded machine.
    start.Environment = {{L"TARNIXCONV_OPEN_LIMIT_MS", L"15000"}, {L"TARNIXCONV_STALL_LIMIT_MS", L"15000"}};
    long code = -1;
    {
        TProgram program(L"/plain /out out /run /exit \"" + source + L"\"", dir.Path(), start);
        ASSERT_TRUE(program.Started());
        code = program.ExitCode();
    }
    ASSERT_NE(code, -1) << "the program did not end by itself";
    const std::wstring error = TextOf(start.ErrorFile);
    const std::wstring log = TextOf(dir.File(L"out\\tarnixconv.log"));
    const std::wstring output = dir.File(L"out\\movie_" + Widen(c.Kind) + L"_tarnix.avi");
    EXPECT_TRUE(Says(log, L"exit code " + std::to_wstring(code))) << Narrow(log);
    switch (c.Outcome) {
    case TOutcome::Completes: {
        EXPECT_EQ(code, 0) << Narrow(error);
        ProbeResult probe = Ffprobe(output, "-count_frames");
        ASSERT_TRUE(probe.ok) << probe.warnings;
        if (std::string(c.Kind) != "wav")
            EXPECT_EQ(probe.streams[0]["nb_read_frames"], "25");
        break;
    }
    case TOutcome::Fails:
        EXPECT_EQ(code, 1);
        EXPECT_TRUE(Says(error, source) && Says(error, c.Said)) << Narrow(error);
        EXPECT_TRUE(Says(log, source) && Says(log, c.Said)) << Narrow(log);
        break;
    case TOutcome::EndsEither:
        EXPECT_TRUE(code == 0 || code == 1) << code;
        if (code != 0) {
            EXPECT_TRUE(Says(error, source)) << Narrow(error);
            EXPECT_TRUE(Says(log, source)) << Narrow(log);
        } else {
            EXPECT_TRUE(Ffprobe(output).ok) << "a completed job's output does not read";
        }
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Movies, DamagedMovie,
    testing::Values(
        DamagedCase{"AVI", "avi", nullptr, TOutcome::Completes, L""},
        DamagedCase{"MP4", "mp4", nullptr, TOutcome::Completes, L""},
        DamagedCase{"MKV", "mkv", nullptr, TOutcome::Completes, L""},
        DamagedCase{"MPEG", "mpg", nullptr, TOutcome::Completes, L""},
        DamagedCase{"WAV", "wav", nullptr, TOutcome::Completes, L""},
        DamagedCase{"AVI truncated", "avi", Truncate, TOutcome::EndsEither, L""},
        DamagedCase{"MP4 truncated", "mp4", Truncate, TOutcome::Fails, L"は開けません"},
        DamagedCase{"MKV truncated", "mkv", Truncate, TOutcome::EndsEither, L""},
        DamagedCase{"MPEG truncated", "mpg", Truncate, TOutcome::EndsEither, L""},
        DamagedCase{"WAV truncated", "wav", Truncate, TOutcome::EndsEither, L""},
        DamagedCase{"AVI header zeroed", "avi", ZeroHeader, TOutcome::Fails, L"は開けません"},
        DamagedCase{"MP4 header zeroed", "mp4", ZeroHeader, TOutcome::Fails, L"は開けません"},
        DamagedCase{"MKV header zeroed", "mkv", ZeroHeader, TOutcome::Fails, L"は開けません"},
        DamagedCase{"MPEG header zeroed", "mpg", ZeroHeader, TOutcome::EndsEither, L""},
        DamagedCase{"WAV header zeroed", "wav", ZeroHeader, TOutcome::Fails, L"は開けません"},
        DamagedCase{"AVI bytes flipped", "avi", FlipBytes, TOutcome::EndsEither, L""},
        DamagedCase{"MP4 bytes flipped", "mp4", FlipBytes, TOutcome::EndsEither, L""},
        DamagedCase{"MKV bytes flipped", "mkv", FlipBytes, TOutcome::EndsEither, L""},
        DamagedCase{"MPEG bytes flipped", "mpg", FlipBytes, TOutcome::Fails, L"s of sound, more than a file of"},
        DamagedCase{"WAV bytes flipped", "wav", FlipBytes, TOutcome::EndsEither, L""},
        DamagedCase{"AVI with an absurd sound chunk", "avi", AbsurdSoundChunk, TOutcome::Fails,
                    L"s of sound, more than a file of"},
        DamagedCase{"MKV with TimecodeScale 0", "mkv", kTimecodeScaleZero, TOutcome::Fails, L"scale of 0"},
        DamagedCase{"MPEG with frame_rate_code 0", "mpg", kRateCodeZero, TOutcome::Fails, L"frame_rate_code 0"},
        DamagedCase{"MPEG claiming 4095x4095", "mpg", kSize4095, TOutcome::Fails,
                    L"4095x4095 cannot come from a file of"}));

// ------------------------------------------------ sound tracks

// A movie of 4 s of pictures and two sound tracks that differ in tone and
// length (a:0 440 Hz for 3 s, a:1 1000 Hz for 2 s), as ffmpeg maps them.
std::wstring MakeTwoTrackMovie(const TempDir& dir, const std::wstring& name)
{
    const std::wstring path = dir.File(name);
    const CommandResult made = RunHostCommand(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=4"
        " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=3"
        " -f lavfi -i sine=frequency=1000:sample_rate=48000:duration=2"
        " -map 0:v -map 1:a -map 2:a -c:v libx264 -c:a aac -ac 2 -f matroska " +
        ShellQuote(UnixPath(path)));
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return path;
}

// The tone of a file's first sound stream as ffmpeg decodes it: the rising
// zero crossings of its first channel over its middle half, per second.
double ToneOf(const std::wstring& path)
{
    const CommandResult decoded =
        RunHostCommand("ffmpeg -v error -i " + ShellQuote(UnixPath(path)) + " -map 0:a:0 -ac 1 -ar 48000 -f s16le -");
    EXPECT_EQ(decoded.exitCode, 0) << decoded.err;
    const std::string& pcm = decoded.out;
    const size_t count = pcm.size() / 2;
    auto sample = [&](size_t n) { return int16_t(uint16_t(uint8_t(pcm[2 * n])) | uint16_t(uint8_t(pcm[2 * n + 1])) << 8); };
    size_t first = 0, last = 0, crossings = 0;
    for (size_t n = count / 4 + 1; n < count * 3 / 4; ++n) {
        if (sample(n - 1) < 0 && sample(n) >= 0) {
            if (crossings++ == 0)
                first = n;
            last = n;
        }
    }
    return crossings < 2 ? 0 : double(crossings - 1) * 48000 / double(last - first);
}

TEST(CommandLineProgram, TrackConvertsTheChosenSoundTrackOrSaysWhyItCannot)
{
    TempDir dir;
    const std::wstring source = MakeTwoTrackMovie(dir, L"two.mkv");
    const std::wstring output = dir.File(L"two_mkv_tarnix.avi");
    struct Outcome {
        long Code = -1;
        std::wstring Error;
    };
    auto convert = [&](const std::wstring& switches) {
        DeleteFileW(output.c_str());
        Outcome outcome;
        TStart start;
        start.ErrorFile = dir.File(L"err.txt");
        DeleteFileW(start.ErrorFile.c_str());
        TProgram program(switches + L"/noqueue /plain /run /exit " + Quoted(source), dir.Path(), start);
        EXPECT_TRUE(program.Started());
        outcome.Code = program.ExitCode();
        outcome.Error = TextOf(start.ErrorFile);
        return outcome;
    };
    // The first track, as without the switch: a picture stream and sound.
    for (const std::wstring& switches : {std::wstring(), std::wstring(L"/track 1 ")}) {
        const Outcome first = convert(switches);
        EXPECT_EQ(first.Code, 0) << Narrow(first.Error);
        ProbeResult probe = Ffprobe(output);
        ASSERT_TRUE(probe.ok) << probe.warnings;
        ASSERT_EQ(probe.streams.size(), 2u);
        EXPECT_EQ(probe.streams[1]["codec_name"], "pcm_s16le");
    }
    // The second: its sound (1000 Hz, for 2 s), never the first track's,
    // also where the system's splitter lists the sound pins in no fixed
    // order (Wine's).
    const Outcome second = convert(L"/TRACK 2 ");
    EXPECT_EQ(second.Code, 0) << Narrow(second.Error);
    ProbeResult probe = Ffprobe(output);
    ASSERT_TRUE(probe.ok) << probe.warnings;
    ASSERT_EQ(probe.streams.size(), 2u);
    EXPECT_NEAR(ToneOf(output), 1000, 10);
}

TEST(CommandLineProgram, ATrackTheFileLacksFailsThatJobWithTheReasonAndTheRunGoesOn)
{
    TempDir dir;
    const std::wstring two = MakeTwoTrackMovie(dir, L"two.mkv");
    const std::wstring other = MakeTwoTrackMovie(dir, L"other.mkv");
    CreateDirectoryW(dir.File(L"out").c_str(), nullptr);
    // Neither file has a third track: each job fails at its run with the
    // reason, and the run goes on from the first to the second.
    TStart start;
    start.ErrorFile = dir.File(L"err.txt");
    long code = -1;
    {
        TProgram program(L"/noqueue /plain /out out /track 3 /run /exit " + Quoted(two) + L" " + Quoted(other),
                         dir.Path(), start);
        ASSERT_TRUE(program.Started());
        code = program.ExitCode();
    }
    EXPECT_EQ(code, 2);  // neither file has a third track
    const std::wstring error = TextOf(start.ErrorFile);
    const std::wstring log = TextOf(dir.File(L"out\\tarnixconv.log"));
    for (const std::wstring& file : {two, other}) {
        EXPECT_TRUE(Says(error, file)) << Narrow(error);
        EXPECT_TRUE(Says(log, file)) << Narrow(log);
    }
    EXPECT_TRUE(Says(error, L"the file has no sound track 3 (it has 2)")) << Narrow(error);
    EXPECT_TRUE(Says(log, L"the file has no sound track 3 (it has 2)")) << Narrow(log);
    EXPECT_TRUE(Says(log, L"exit code 2")) << Narrow(log);
}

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

    TStart start;
    start.ErrorFile = dir.File(L"err.txt");
    TProgram program(L"/run /exit tone.tpat", dir.Path(), start);
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.ExitCode(), 1);  // the skipped job did not complete
    // Nobody is asked; standard error and the log say which job was
    // skipped, why, and what would replace it.
    const std::wstring error = TextOf(start.ErrorFile), log = TextOf(dir.File(L"tarnixconv.log"));
    for (const std::wstring& said : {error, log}) {
        EXPECT_TRUE(Says(said, dir.File(L"clip.tpat") + L": Skipped: the output file exists")) << Narrow(said);
        EXPECT_TRUE(Says(said, L"1 job was not run because its output file exists")) << Narrow(said);
        EXPECT_TRUE(Says(said, L"/replace")) << Narrow(said);
    }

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

namespace {

// Movies whose pixels are not square, or whose container turns them,
// converted by the program with the command line: the output's size and
// pixel aspect (ffprobe's sample_aspect_ratio) are those of ffmpeg's own
// conversion of the same source into an AVI file (its autorotate turns the
// picture, and the pixels with it).

struct GeometryCase {
    const char* Name;
    const char* Make;    // ffmpeg's output options for the source (25 frames)
    const char* Size;    // its picture size
    const char* Rotate;  // then copied with this rotate metadata, or null
    bool Plain;          // pictures, else the reference stream
    bool Square;         // the source's pixels are square: no 'vprp' in the output (ffprobe: N/A)
};

void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.Name; }

class CommandLineGeometry : public testing::TestWithParam<GeometryCase> {};

TEST_P(CommandLineGeometry, OutputHasTheSizeAndPixelAspectFfmpegGivesIt)
{
    const GeometryCase& c = GetParam();
    TempDir dir;
    const bool mpeg = std::string(c.Make).find("-f mpeg") != std::string::npos;
    const std::wstring made = dir.File(mpeg ? L"made.mpg" : L"made.mp4");
    CommandResult r = RunHostCommand(std::string("ffmpeg -v error -y -f lavfi -i testsrc=size=") + c.Size +
                                     ":rate=25:duration=1 " + c.Make + " " + ShellQuote(UnixPath(made)));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::wstring source = made;
    if (c.Rotate) {
        source = dir.File(L"turned.mp4");
        r = RunHostCommand("ffmpeg -v error -y -i " + ShellQuote(UnixPath(made)) + " -c copy -metadata:s:v:0 rotate=" +
                           c.Rotate + " " + ShellQuote(UnixPath(source)));
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // ffmpeg's own AVI of the source.
    const std::wstring peer = dir.File(L"peer.avi");
    r = RunHostCommand("ffmpeg -v error -y -i " + ShellQuote(UnixPath(source)) + " -an -c:v rawvideo -f avi " +
                       ShellQuote(UnixPath(peer)));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ProbeResult expected = Ffprobe(peer);
    ASSERT_TRUE(expected.ok && !expected.streams.empty()) << expected.warnings;

    CreateDirectoryW(dir.File(L"out").c_str(), nullptr);
    const std::wstring name(tarnix::FileName(source));
    {
        TProgram program(std::wstring(c.Plain ? L"/plain " : L"") + L"/out out /run /exit " + name, dir.Path());
        ASSERT_TRUE(program.Started());
        ASSERT_EQ(program.ExitCode(), 0);
    }
    const std::wstring stem = name.substr(0, name.find(L'.'));
    const std::wstring extension = name.substr(name.find(L'.') + 1);
    const std::wstring output = dir.File(L"out\\" + stem + L"_" + extension + L"_tarnix.avi");
    ProbeResult probe = Ffprobe(output);
    ASSERT_TRUE(probe.ok && !probe.streams.empty()) << probe.warnings;
    auto& got = probe.streams[0];
    auto& want = expected.streams[0];
    EXPECT_EQ(got["codec_type"], "video");
    EXPECT_EQ(got["width"], want["width"]);
    EXPECT_EQ(got["height"], want["height"]);
    const bool hasProperties = ReadFileBytes(output).find("vprp") != std::string::npos;
    EXPECT_EQ(hasProperties, !c.Square);
    if (c.Square) {
        // Square pixels are what an AVI file without the header has; the
        // file stays as the converter always wrote it.
        EXPECT_EQ(want["sample_aspect_ratio"], "1:1");
        EXPECT_EQ(got["sample_aspect_ratio"], "N/A");
    } else {
        EXPECT_EQ(got["sample_aspect_ratio"], want["sample_aspect_ratio"]);
        EXPECT_EQ(got["display_aspect_ratio"], want["display_aspect_ratio"]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CommandLineGeometry,
    testing::Values(
        GeometryCase{"Mpeg2WidePictures", "-c:v mpeg2video -aspect 16:9 -f mpeg", "720x480", nullptr, true, false},
        GeometryCase{"Mpeg2WideReference", "-c:v mpeg2video -aspect 16:9 -f mpeg", "720x480", nullptr, false, false},
        GeometryCase{"Mp4FourThirdsPixels", "-c:v libx264 -vf setsar=4/3 -f mp4", "320x240", nullptr, true, false},
        GeometryCase{"Mp4TurnedFourThirdsPixels", "-c:v libx264 -vf setsar=4/3 -f mp4", "320x240", "90", true, false},
        GeometryCase{"Mp4TurnedReference", "-c:v libx264 -f mp4", "320x240", "270", false, true},
        GeometryCase{"Mp4Square", "-c:v libx264 -f mp4", "320x240", nullptr, true, true}),
    [](const testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.Name); });

} // namespace
