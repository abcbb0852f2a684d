// main() of every test executable.
#include <windows.h>

#include <tlhelp32.h>

#include <tarnix/UniqueHandle.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// A crash ends the test process at once with a line on stderr, instead of
// starting Wine's debugger.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info)
{
    std::fprintf(stderr, "test process crashed: exception 0x%08lx at %p\n",
                 info->ExceptionRecord->ExceptionCode, info->ExceptionRecord->ExceptionAddress);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 99);
    return EXCEPTION_EXECUTE_HANDLER;
}

int ThreadsOfThisProcess()
{
    const tarnix::ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot)
        return -1;
    int count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot.get(), &entry); more; more = Thread32Next(snapshot.get(), &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            ++count;
    return count;
}

// GoogleTest keeps its per-thread values (the SCOPED_TRACE stack, the
// result reporter) in a registry that starts a watcher thread for each
// thread at its first use. When a short test's process ends while that
// watcher is still starting, Wine kills the process with SIGSEGV after
// every result has been reported (seen under load: 2 of 3 short tests in
// 300 runs). So the main thread's watcher is started here, before any
// test, and the program waits until it runs.
void StartGoogleTestWatcher()
{
    const int before = ThreadsOfThisProcess();
    {
        SCOPED_TRACE("start");
    }
    for (int i = 0; i < 200 && ThreadsOfThisProcess() <= before; ++i)
        Sleep(1);
    Sleep(5);
}

} // namespace

int main(int argc, char** argv)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(ReportCrash);
    testing::InitGoogleTest(&argc, argv);
    StartGoogleTestWatcher();
    const int result = RUN_ALL_TESTS();
    // Every result is reported by now: end without the module teardown,
    // which would run beside GoogleTest's still running watcher threads.
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
    return result;
}
