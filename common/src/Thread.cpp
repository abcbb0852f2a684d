#include <tarnix/Thread.h>

#include <tarnix/Error.h>

#include <process.h>

namespace tarnix {

namespace {

constexpr wchar_t kCannotStartThread[] = L"Cannot start a thread";

} // namespace

ScopedHandle StartThread(ThreadEntry entry, void* argument)
{
    ScopedHandle thread(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, entry, argument, 0, nullptr)));
    if (!thread)
        throw Error(kCannotStartThread);
    return thread;
}

} // namespace tarnix
