// A thread of the codec's own on which every call into the plug-ins runs.
// Decompress calls come on whatever thread the caller uses, and the
// DirectShow reader needs COM: this thread joins the multi-threaded
// apartment for its whole life, so the caller's thread keeps the apartment
// it had. (The reader initialises COM only where it is not yet usable; on
// this thread it finds the apartment there and leaves it alone.)
#pragma once

#include <tarnix/Lock.h>
#include <tarnix/UniqueHandle.h>

#include <exception>
#include <functional>

namespace tarnix::codec {

class TReaderThread {
public:
    // Starts the thread; raises tarnix::Error when it cannot.
    TReaderThread();
    // Ends the thread and waits until it is gone.
    ~TReaderThread();

    TReaderThread(const TReaderThread&) = delete;
    TReaderThread& operator=(const TReaderThread&) = delete;

    // Runs `task` on the thread and waits for it; an exception of the task
    // is raised again here. One caller at a time (the codec instance's lock).
    void Run(const std::function<void()>& task);

private:
    static unsigned __stdcall ThreadMain(void* self);
    void Loop();

    // The hand-over between the caller and the thread: a slim lock and two
    // conditions, not events. Under Wine every wait on an event is a round
    // trip to the wineserver (a profile of the hand-over showed that pipe
    // traffic); these wait in the process.
    TLock lock_;
    TCondition workReady_;  // task_ is set, or quit_
    TCondition workDone_;   // task_ is cleared
    const std::function<void()>* task_ = nullptr;
    std::exception_ptr error_;
    bool quit_ = false;
    ScopedHandle thread_;
};

} // namespace tarnix::codec
