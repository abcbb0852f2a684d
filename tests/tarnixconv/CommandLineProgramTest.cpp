// The built tarnixconv.exe started with a command line, as a shortcut, a
// drop on its icon or a script starts it: the jobs it makes, the run, the
// exit code, the outputs read back by ffprobe, and the message for a command
// line it cannot carry out (after which nothing runs).
#include "TestSupport.h"

#include <tarnix/UniqueHandle.h>

#include <gtest/gtest.h>

#include <commctrl.h>

#include <ostream>
#include <string>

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

} // namespace
