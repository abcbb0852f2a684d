// Starting a thread. Every thread of the suite runs C++ (the runtime's
// memcpy, exceptions, thread-local state), so it starts through the C
// runtime's _beginthreadex, which sets the runtime up for the thread, and
// never through a bare CreateThread.
#pragma once

#include <tarnix/UniqueHandle.h>

namespace tarnix {

// The entry point of a thread: it must let no exception leave it.
using ThreadEntry = unsigned(__stdcall*)(void* argument);

// Starts `entry(argument)` on a new thread and returns its handle, which
// the caller waits on before `argument` goes. Throws Error when no thread
// can be started.
ScopedHandle StartThread(ThreadEntry entry, void* argument);

} // namespace tarnix
