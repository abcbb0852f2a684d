#include "TReaderThread.h"

#include <tarnix/Error.h>

#include <objbase.h>

namespace tarnix::codec {

namespace {

constexpr const wchar_t* kCannotStartThread = L"no thread for the reader";

} // namespace

TReaderThread::TReaderThread()
{
    thread_.reset(CreateThread(nullptr, 0, &TReaderThread::ThreadMain, this, 0, nullptr));
    if (!thread_)
        throw Error(kCannotStartThread);
}

TReaderThread::~TReaderThread()
{
    AcquireSRWLockExclusive(&lock_);
    quit_ = true;
    ReleaseSRWLockExclusive(&lock_);
    WakeConditionVariable(&workReady_);
    WaitForSingleObject(thread_.get(), INFINITE);
}

void TReaderThread::Run(const std::function<void()>& task)
{
    AcquireSRWLockExclusive(&lock_);
    task_ = &task;
    error_ = nullptr;
    WakeConditionVariable(&workReady_);
    while (task_)
        SleepConditionVariableSRW(&workDone_, &lock_, INFINITE, 0);
    std::exception_ptr error = std::exchange(error_, nullptr);
    ReleaseSRWLockExclusive(&lock_);
    if (error)
        std::rethrow_exception(error);
}

DWORD WINAPI TReaderThread::ThreadMain(void* self)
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
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    AcquireSRWLockExclusive(&lock_);
    for (;;) {
        while (!task_ && !quit_)
            SleepConditionVariableSRW(&workReady_, &lock_, INFINITE, 0);
        if (quit_)
            break;
        const std::function<void()>* task = task_;
        ReleaseSRWLockExclusive(&lock_);
        std::exception_ptr error;
        try {
            (*task)();
        } catch (...) {
            error = std::current_exception();
        }
        AcquireSRWLockExclusive(&lock_);
        error_ = error;
        task_ = nullptr;
        WakeConditionVariable(&workDone_);
    }
    ReleaseSRWLockExclusive(&lock_);
    if (SUCCEEDED(com))
        CoUninitialize();
}
} // namespace tarnix::codec
