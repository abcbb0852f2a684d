// main() of every test executable.
#include <windows.h>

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

} // namespace

int main(int argc, char** argv)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(ReportCrash);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // GoogleTest's thread-local values (SCOPED_TRACE, the per-thread test
    // results) start a watcher thread on Windows that is still running at
    // exit; under Wine the normal process teardown then dies now and then
    // with SIGSEGV after every test has passed (about 1 run in 300 under
    // ctest -j). Every result is reported by now: end without the teardown.
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
    return result;
}
