// The built programs started from a folder that also holds a copy of a
// system library planted under its name (a portable copy unpacked into a
// downloads folder), with Wine told to prefer a library found on the search
// path over its own (WINEDLLOVERRIDES "NAME=n,b"), as a planted file on
// Windows would be preferred. The planted library (bin/fixtures/planted.dll)
// leaves a mark beside itself when any process loads it; the program must
// not load it and must still do its work.
//
// Under Wine 8, copies of imm32, version and uxtheme beside a program are
// loaded whatever the program does (measured): Wine's own user32, gdi32 and
// comctl32 import them and are loaded before the program's first
// instruction. On Windows those are known DLLs or come from the system
// directory; they are not cases here.
#include "TestSupport.h"

#include <tarnix/UniqueHandle.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace tarnix::test;

namespace {

constexpr DWORD kRunTimeoutMs = 120000;
constexpr DWORD kWindowTimeoutMs = 60000;
const char kClip[] = "video 64 48 12 25 1\n";

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring MarkOf(const std::wstring& library) { return library + L".loaded"; }

// This process's environment with `overrides` added to WINEDLLOVERRIDES, as
// an environment block for CreateProcessW.
std::vector<wchar_t> EnvironmentWithOverrides(const std::wstring& overrides)
{
    std::vector<wchar_t> block;
    bool found = false;
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; *entry; entry += wcslen(entry) + 1) {
        std::wstring text = entry;
        if (_wcsnicmp(entry, L"WINEDLLOVERRIDES=", 17) == 0) {
            text += L";" + overrides;
            found = true;
        }
        block.insert(block.end(), text.begin(), text.end());
        block.push_back(L'\0');
    }
    FreeEnvironmentStringsW(strings);
    if (!found) {
        const std::wstring text = L"WINEDLLOVERRIDES=" + overrides;
        block.insert(block.end(), text.begin(), text.end());
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

struct TSearch {
    DWORD Id;
    HWND Found;
};

BOOL CALLBACK FindVisibleWindowOf(HWND hwnd, LPARAM param)
{
    auto* search = reinterpret_cast<TSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == search->Id && IsWindowVisible(hwnd)) {
        search->Found = hwnd;
        return FALSE;
    }
    return TRUE;
}

// A program started in `folder` with that environment.
class TStarted {
public:
    TStarted(const std::wstring& exe, const std::wstring& arguments, const std::wstring& folder,
             std::vector<wchar_t> environment)
    {
        std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
        STARTUPINFOW si{sizeof si};
        PROCESS_INFORMATION pi{};
        started_ = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                  CREATE_UNICODE_ENVIRONMENT, environment.data(), folder.c_str(), &si, &pi) == TRUE;
        if (started_) {
            process_.reset(pi.hProcess);
            tarnix::ScopedHandle thread(pi.hThread);
            id_ = pi.dwProcessId;
        }
    }
    ~TStarted()
    {
        if (started_ && WaitForSingleObject(process_.get(), 0) != WAIT_OBJECT_0)
            TerminateProcess(process_.get(), 99);
    }
    TStarted(const TStarted&) = delete;
    TStarted& operator=(const TStarted&) = delete;

    bool Started() const { return started_; }
    long ExitCode(DWORD timeoutMs = kRunTimeoutMs)
    {
        if (WaitForSingleObject(process_.get(), timeoutMs) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(process_.get(), &code);
        return static_cast<long>(code);
    }
    // The program's first visible top-level window, waited for.
    HWND WaitForWindow()
    {
        TSearch search{id_, nullptr};
        for (DWORD waited = 0; waited < kWindowTimeoutMs && !search.Found; waited += 100) {
            EnumWindows(FindVisibleWindowOf, reinterpret_cast<LPARAM>(&search));
            if (!search.Found && WaitForSingleObject(process_.get(), 100) == WAIT_OBJECT_0)
                break;
        }
        return search.Found;
    }

private:
    bool started_ = false;
    DWORD id_ = 0;
    tarnix::ScopedHandle process_;
};

struct PlantCase {
    const wchar_t* Program;  // the built program, copied into the folder
    const wchar_t* Library;  // the system library planted beside it
};

std::ostream& operator<<(std::ostream& out, const PlantCase& c)
{
    return out << Narrow(c.Program) << " beside " << Narrow(c.Library);
}

// The folder a user unpacked the program into, with the planted library.
struct TDownloads {
    explicit TDownloads(const PlantCase& c)
        : Folder(dir.File(L"Downloads")), Program(Folder + L"\\" + c.Program), Library(Folder + L"\\" + c.Library)
    {
        EXPECT_TRUE(CreateDirectoryW(Folder.c_str(), nullptr));
        EXPECT_TRUE(CopyFileW((BinDir() + c.Program).c_str(), Program.c_str(), FALSE));
        EXPECT_TRUE(CopyFileW((BinDir() + L"testpattern.rxp").c_str(), (Folder + L"\\testpattern.rxp").c_str(), FALSE));
        EXPECT_TRUE(CopyFileW((BinDir() + L"fixtures\\planted.dll").c_str(), Library.c_str(), FALSE));
        std::wstring name = c.Library;
        Overrides = name.substr(0, name.rfind(L'.')) + L"=n,b";
    }
    TempDir dir;
    std::wstring Folder, Program, Library, Overrides;
};

class PlantedLibraryBesideTheConverter : public testing::TestWithParam<PlantCase> {};

TEST_P(PlantedLibraryBesideTheConverter, IsNotLoadedAndTheConversionRuns)
{
    TDownloads downloads(GetParam());
    const std::wstring clip = downloads.Folder + L"\\clip.tpat";
    WriteFileBytes(clip, kClip);
    const std::wstring out = downloads.dir.File(L"out");
    ASSERT_TRUE(CreateDirectoryW(out.c_str(), nullptr));

    TStarted program(downloads.Program, L"/noqueue /plain /out \"" + out + L"\" /run /exit \"" + clip + L"\"",
                     downloads.Folder, EnvironmentWithOverrides(downloads.Overrides));
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.ExitCode(), 0);
    EXPECT_FALSE(Exists(MarkOf(downloads.Library)));

    ProbeResult video = Ffprobe(out + L"\\clip_tpat_tarnix.avi");
    ASSERT_TRUE(video.ok) << video.warnings;
    ASSERT_EQ(video.streams.size(), 1u);
    EXPECT_EQ(video.streams[0]["codec_name"], "rawvideo");
    EXPECT_EQ(video.streams[0]["nb_frames"], "12");
}

// avifil32 the converter uses itself; msvfw32, winmm and msacm32 come with
// it (all four were loaded from beside the program when it imported
// avifil32, measured).
INSTANTIATE_TEST_SUITE_P(SystemLibraries, PlantedLibraryBesideTheConverter,
                         testing::Values(PlantCase{L"tarnixconv.exe", L"avifil32.dll"},
                                         PlantCase{L"tarnixconv.exe", L"msvfw32.dll"},
                                         PlantCase{L"tarnixconv.exe", L"winmm.dll"},
                                         PlantCase{L"tarnixconv.exe", L"msacm32.dll"}));

class PlantedLibraryBesideATool : public testing::TestWithParam<PlantCase> {};

TEST_P(PlantedLibraryBesideATool, IsNotLoadedAndTheWindowShows)
{
    TDownloads downloads(GetParam());
    TStarted program(downloads.Program, L"", downloads.Folder, EnvironmentWithOverrides(downloads.Overrides));
    ASSERT_TRUE(program.Started());
    const HWND window = program.WaitForWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(Exists(MarkOf(downloads.Library)));
}

// The tools import comctl32, which their manifests bind to the system's
// side-by-side copy.
INSTANTIATE_TEST_SUITE_P(SystemLibraries, PlantedLibraryBesideATool,
                         testing::Values(PlantCase{L"speakerset.exe", L"comctl32.dll"},
                                         PlantCase{L"codecprefs.exe", L"comctl32.dll"}));

// The mark itself: a process that loads the planted library leaves it. (A
// name of Wine's own libraries would give Wine's library here, even by a
// full path: without an override Wine prefers its own.)
TEST(PlantedLibrary, LeavesAMarkWhenLoaded)
{
    TempDir dir;
    const std::wstring library = dir.File(L"planted.dll");
    ASSERT_TRUE(CopyFileW((BinDir() + L"fixtures\\planted.dll").c_str(), library.c_str(), FALSE));
    ASSERT_FALSE(Exists(MarkOf(library)));
    tarnix::ScopedModule loaded(LoadLibraryW(library.c_str()));
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(Exists(MarkOf(library)));
}

} // namespace
