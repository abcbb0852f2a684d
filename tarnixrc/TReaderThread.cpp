#include "TReaderThread.h"

#include <tarnix/ComScope.h>
#include <tarnix/Thread.h>

namespace tarnix::codec {

TReaderThread::TReaderThread()
{
    thread_ = StartThread(&TReaderThread::ThreadMain, this);
}

TReaderThread::~TReaderThread()
{
    workReady_.WakeOneAfter(lock_, [this] { quit_ = true; });
    WaitForSingleObject(thread_.get(), INFINITE);
}

void TReaderThread::Run(const std::function<void()>& task)
{
    std::exception_ptr error;
    {
        std::unique_lock hold(lock_);
        task_ = &task;
        error_ = nullptr;
        workReady_.WakeOne();
        workDone_.Wait(hold, [this] { return task_ == nullptr; });
        error = std::exchange(error_, nullptr);
    }
    if (error)
        std::rethrow_exception(error);
}

unsigned __stdcall TReaderThread::ThreadMain(void* self)
{
    // A thread entry point: nothing may leave it.
    try {
        static_cast<TReaderThread*>(self)->Loop();
    } catch (...) {
    }
    return 0;
}

void TReaderThread::Loop()
{
    const TComScope com(COINIT_MULTITHREADED);
    std::unique_lock hold(lock_);
    for (;;) {
        workReady_.Wait(hold, [this] { return task_ != nullptr || quit_; });
        if (quit_)
            break;
        const std::function<void()>* task = task_;
        hold.unlock();
        std::exception_ptr error;
        try {
            (*task)();
        } catch (...) {
            error = std::current_exception();
        }
        hold.lock();
        error_ = error;
        task_ = nullptr;
        workDone_.WakeOne();
    }
}

} // namespace tarnix::codec
