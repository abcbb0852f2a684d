#include "TReaderThread.h"

#include <tarnix/Error.h>

#include <objbase.h>

namespace tarnix::codec {

namespace {

constexpr const wchar_t* kCannotStartThread = L"no thread for the reader";

} // namespace

TReaderThread::TReaderThread()
    : workEvent_(CreateEventW(nullptr, FALSE, FALSE, nullptr)), doneEvent_(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
    if (!workEvent_ || !doneEvent_)
        throw Error(kCannotStartThread);
    thread_.reset(CreateThread(nullptr, 0, &TReaderThread::ThreadMain, this, 0, nullptr));
    if (!thread_)
        throw Error(kCannotStartThread);
}

TReaderThread::~TReaderThread()
{
    quit_ = true;
    SetEvent(workEvent_.get());
    WaitForSingleObject(thread_.get(), INFINITE);
}

void TReaderThread::Run(const std::function<void()>& task)
{
    task_ = &task;
    error_ = nullptr;
    SetEvent(workEvent_.get());
    WaitForSingleObject(doneEvent_.get(), INFINITE);
    task_ = nullptr;
    if (error_)
        std::rethrow_exception(std::exchange(error_, nullptr));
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
    for (;;) {
        WaitForSingleObject(workEvent_.get(), INFINITE);
        if (quit_)
            break;
        try {
            (*task_)();
        } catch (...) {
            error_ = std::current_exception();
        }
        SetEvent(doneEvent_.get());
    }
    if (SUCCEEDED(com))
        CoUninitialize();
}

} // namespace tarnix::codec
