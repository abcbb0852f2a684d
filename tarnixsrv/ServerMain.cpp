// tarnixsrv.exe, the Tarnix Reader Codec's frame server: reads sources for
// the codec instances of one client process (ServerProtocol.h), so that a
// decoder or plug-in that crashes, hangs or changes process state does it
// here and not in the player. It ends with its client, and a few seconds
// after the client's last channel closed.
//
// A crash ends the process at once: without the error mode and the filter
// below, Wine keeps a crashed process alive in `winedbg --auto` (measured),
// and the client would see it only at its time limit.
#include "ServerProtocol.h"
#include "ServerTrace.h"
#include "TServedChannel.h"
#include "TSharedView.h"

#include <tarnix/LibraryLoading.h>
#include <tarnix/UniqueHandle.h>

#include <windows.h>

#include <atomic>
#include <cwchar>
#include <memory>

namespace tarnix {}
using namespace tarnix;
using namespace tarnix::codec;
using namespace tarnix::codec::server;

namespace {

// How long the server stays without channels: a player that closes and
// reopens (seeking in some players, the next file) finds it still running.
constexpr DWORD kIdleMs = 3000;
constexpr DWORD kIdleCheckMs = 250;
// The server's own exit codes (a crash with an exception record ends with
// the exception's code instead).
enum : UINT {
    kCrashExit = 0xC0000409,
    kBadStartExit = 2,
};
constexpr int kStartHandles = 4;

LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* exception)
{
    TerminateProcess(GetCurrentProcess(),
                     exception && exception->ExceptionRecord ? UINT(exception->ExceptionRecord->ExceptionCode)
                                                                : UINT(kCrashExit));
    return EXCEPTION_EXECUTE_HANDLER;
}

// The handle values after the program's name on the command line.
bool ParseHandles(const wchar_t* line, HANDLE (&handles)[kStartHandles])
{
    if (*line == L'"') {
        line = std::wcschr(line + 1, L'"');
        if (!line)
            return false;
        ++line;
    } else {
        while (*line && *line != L' ')
            ++line;
    }
    for (HANDLE& handle : handles) {
        wchar_t* end = nullptr;
        const unsigned long value = std::wcstoul(line, &end, 10);
        if (end == line || value == 0)
            return false;
        handle = FromWire(uint32_t(value));
        line = end;
    }
    return true;
}

void OpenChannel(TControlBlock& block, HANDLE client, std::atomic<int>& open)
{
    block.Result = kReplyRefused;
    if (block.Version != kProtocolVersion || block.Command != kOpenChannel)
        return;
    try {
        TServedChannel::Start(std::make_unique<TServedChannel>(block, client), open);
        block.Result = kReplyOk;
    } catch (...) {
        // refused: the channel's constructor closed what it took over
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // First: libraries named without a path (those that decoders and the
    // DirectShow graph load) come from the system directory only, not from
    // the server's folder or the current one. Plug-ins load by their full
    // paths.
    RestrictLibrarySearchToSystem();
    TraceServerStep("server: entry");
    SetErrorMode(SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(&EndOnCrash);

    HANDLE handles[kStartHandles] = {};
    if (!ParseHandles(GetCommandLineW(), handles))
        return kBadStartExit;
    const HANDLE client = handles[0];
    const ScopedHandle control(handles[1]), request(handles[2]), reply(handles[3]);
    const TSharedView view(control.get(), sizeof(TControlBlock));
    if (!view.Valid())
        return kBadStartExit;

    std::atomic<int> open{0};
    DWORD idleSince = GetTickCount();
    HANDLE waits[] = {request.get(), client};
    for (;;) {
        const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, kIdleCheckMs);
        if (woke == WAIT_OBJECT_0) {
            TraceServerStep("server: channel asked");
            OpenChannel(*view.As<TControlBlock>(), client, open);
            TraceServerStep("server: channel started");
            SetEvent(reply.get());
        } else if (woke != WAIT_TIMEOUT) {
            break;  // the client ended
        }
        if (open.load() > 0)
            idleSince = GetTickCount();
        else if (GetTickCount() - idleSince >= kIdleMs)
            break;
    }
    // No waiting for channel threads that may sit in a plug-in.
    TerminateProcess(GetCurrentProcess(), 0);
    return 0;
}
