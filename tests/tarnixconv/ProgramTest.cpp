// The built tarnixconv.exe: its resources, its imports, and the program
// started as a user starts it: the main window under the application
// window that carries the task-bar title, and closing it ends the program.
#include "TestSupport.h"

#include <tarnix/UniqueHandle.h>
#include <tarnix/WindowText.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

using namespace tarnix;
using namespace tarnix::test;

namespace {

const std::wstring kProgram = L"tarnixconv.exe";
constexpr DWORD kStartTimeoutMs = 60000;

TEST(TarnixconvProgram, CarriesTheCommonControlsManifest)
{
    tarnix::ScopedModule exe(LoadLibraryExW((BinDir() + kProgram).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(exe);
    const std::string manifest =
        ResourceText(exe.get(), MAKEINTRESOURCEW(1) /* the process manifest */, MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\""), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string::npos) << manifest;
}

TEST(TarnixconvProgram, ImportsOnlySystemLibraries)
{
    const std::vector<std::string> dlls = ImportedDlls(BinDir() + kProgram);
    const std::regex system("(kernel32|user32|gdi32|advapi32|shell32|shlwapi|comctl32|comdlg32|ole32|oleaut32|"
                            "msvcrt|winmm|avifil32|msvfw32|version|uxtheme|imm32|quartz)\\.dll");
    for (const std::string& dll : dlls)
        EXPECT_TRUE(std::regex_match(dll, system)) << dll;
    EXPECT_FALSE(dlls.empty());
}

struct ProgramWindows {
    DWORD ProcessId;
    HWND Main = nullptr;
};

BOOL CALLBACK FindMainWindow(HWND hwnd, LPARAM param)
{
    auto* found = reinterpret_cast<ProgramWindows*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    if (pid == found->ProcessId && std::wstring(name) == L"TMainForm" && IsWindowVisible(hwnd)) {
        found->Main = hwnd;
        return FALSE;
    }
    return TRUE;
}

std::wstring TextOf(HWND hwnd) { return tarnix::WindowText(hwnd); }

TEST(TarnixconvProgram, StartsUnderItsApplicationTitleAndEndsWhenClosed)
{
    const std::wstring exe = BinDir() + kProgram;
    std::wstring commandLine = L"\"" + exe + L"\"";
    // Its saved job list in a scratch folder, not the prefix's user folder.
    TempDir queue;
    SetEnvironmentVariableW(L"TARNIX_QUEUE_DIR", queue.Path().c_str());
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               BinDir().c_str(), &si, &pi));
    tarnix::ScopedHandle process(pi.hProcess);
    tarnix::ScopedHandle thread(pi.hThread);
    WaitForInputIdle(process.get(), kStartTimeoutMs);

    // The program's window appears once it has started; waiting for it is
    // bounded by the start timeout.
    ProgramWindows windows{pi.dwProcessId};
    for (DWORD waited = 0; windows.Main == nullptr && waited < kStartTimeoutMs; waited += 100) {
        EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&windows));
        if (windows.Main == nullptr)
            Sleep(100);
    }
    ASSERT_NE(windows.Main, nullptr) << "no main window";
    EXPECT_EQ(TextOf(windows.Main), L"Tarnix Reader Codec");
    RECT rc;
    GetWindowRect(windows.Main, &rc);
    EXPECT_EQ(rc.right - rc.left, 528);
    EXPECT_EQ(rc.bottom - rc.top, 300);
    // The task bar shows the application window: it owns the main window
    // (which so gets no button of its own) and carries the title.
    HWND application = GetWindow(windows.Main, GW_OWNER);
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(TextOf(application), L"Tarnix Reader Codec 変換");
    EXPECT_TRUE(IsWindowVisible(application));
    EXPECT_EQ(GetWindow(application, GW_OWNER), nullptr);
    EXPECT_EQ(GetWindowLongPtrW(application, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
    EXPECT_EQ(GetWindowLongPtrW(windows.Main, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);

    // Closing from the task bar closes the main window; idle, at once.
    PostMessageW(application, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(process.get(), kStartTimeoutMs), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.get(), &exitCode);
    EXPECT_EQ(exitCode, 0u);
    if (WaitForSingleObject(process.get(), 0) != WAIT_OBJECT_0)
        TerminateProcess(process.get(), 1);
}

} // namespace
