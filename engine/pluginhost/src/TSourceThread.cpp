#include "TSourceThread.h"

#include "ERXFileError.h"
#include "TRXPluginList.h"

#include <tarnix/Format.h>
#include <tarnix/Lock.h>
#include <tarnix/Thread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

namespace tarnix {

namespace {

std::atomic<int> g_abandonedRunning{0};

constexpr uint32_t kMillisecondsPerSecond = 1000;

} // namespace

std::wstring LimitText(uint32_t limitMs)
{
    if (limitMs % kMillisecondsPerSecond == 0)
        return std::to_wstring(limitMs / kMillisecondsPerSecond) + L" s";
    return std::to_wstring(limitMs) + L" ms";
}

// What the caller and the source's thread share; each holds a reference,
// so that whichever goes last frees it. Every field is read and written
// under Lock, except the read's request and buffer, which belong to the
// thread while a read is posted and to the caller otherwise.
struct TSourceThread::TShared {
    TShared(TRXPluginList& list, std::wstring fileName, uint32_t kinds, int soundTrack)
        : List(list), FileName(std::move(fileName)), Kinds(kinds), SoundTrack(soundTrack)
    {
    }

    TRXPluginList& List;
    const std::wstring FileName;
    const uint32_t Kinds;
    const int SoundTrack;

    TLock Lock;
    TCondition Changed;  // every change below wakes both sides

    enum class TCall { None, Read, Close };
    TCall Call = TCall::None;  // posted by the caller, taken back by the thread
    bool OpenOver = false;     // File is set, or Failure says why not
    bool Ended = false;        // the thread does nothing more
    bool Abandoned = false;    // the caller has gone on without the thread
    TRXFilePtr File;
    std::exception_ptr Failure;  // of the open, or of the last read

    // The read posted: the caller's request with the buffer replaced by
    // Buffer, laid out as the caller's.
    uint32_t Kind = 0;
    uint32_t Extra = 0;
    TRX_FrameRequest Frame{};
    TRX_SampleRequest Sample{};
    std::vector<uint8_t> Buffer;
    int32_t Result = 0;
};

namespace {

using TShared = TSourceThread::TShared;

// Marks the source abandoned (under its lock): its thread counts as still
// running until it ends by itself.
void Abandon(TShared& shared, std::unique_lock<TLock>&)
{
    if (shared.Abandoned)
        return;
    shared.Abandoned = true;
    if (!shared.Ended)
        ++g_abandonedRunning;
}

void RunSource(TShared& s) noexcept
{
    TRXFilePtr file;
    std::exception_ptr failure;
    try {
        file = s.List.Open(s.FileName, s.Kinds, s.SoundTrack);
    } catch (...) {
        failure = std::current_exception();
    }

    std::unique_lock lock(s.Lock);
    s.File = std::move(file);
    s.Failure = failure;
    s.OpenOver = true;
    s.Changed.WakeAll();
    while (s.File) {
        s.Changed.Wait(lock, [&] { return s.Call != TShared::TCall::None || s.Abandoned; });
        if (s.Abandoned || s.Call == TShared::TCall::Close)
            break;
        void* request = s.Kind == RX_KIND_VIDEO ? static_cast<void*>(&s.Frame) : static_cast<void*>(&s.Sample);
        TRXFile& source = *s.File;
        lock.unlock();
        int32_t result = 0;
        std::exception_ptr readFailure;
        try {
            result = source.Read(s.Kind, request, s.Extra);
        } catch (...) {
            readFailure = std::current_exception();
        }
        lock.lock();
        s.Result = result;
        s.Failure = readFailure;
        s.Call = TShared::TCall::None;
        s.Changed.WakeAll();
    }
    // The close runs here, where the source was opened and read.
    TRXFilePtr closing = std::move(s.File);
    lock.unlock();
    closing.reset();
    lock.lock();
    // The last use of the plug-in list by this thread is over.
    if (s.Abandoned)
        --g_abandonedRunning;
    s.Ended = true;
    s.Changed.WakeAll();
}

unsigned __stdcall SourceThreadMain(void* argument)
{
    // The thread's own reference to the shared state, handed over by the
    // constructor.
    const std::unique_ptr<std::shared_ptr<TShared>> shared(static_cast<std::shared_ptr<TShared>*>(argument));
    RunSource(**shared);
    return 0;
}

// The rows of a picture request's buffer: the plug-in writes File's height.
size_t PictureRows(const TRXFile& file) { return size_t(std::llabs(int64_t(file.Video.Height))); }

} // namespace

TSourceThread::TSourceThread(TRXPluginList& list, const std::wstring& fileName, uint32_t kinds, uint32_t limitMs,
                             int soundTrack)
    : shared_(std::make_shared<TShared>(list, fileName, kinds, soundTrack))
{
    auto reference = std::make_unique<std::shared_ptr<TShared>>(shared_);
    // The thread runs on its own; it is never waited for by its handle.
    ScopedHandle thread = StartThread(SourceThreadMain, reference.get());
    reference.release();

    TShared& s = *shared_;
    std::unique_lock lock(s.Lock);
    if (!s.Changed.WaitFor(lock, limitMs, [&] { return s.OpenOver; })) {
        Abandon(s, lock);
        abandoned_ = true;
        throw ERXFileError(Format(kMsgCannotOpenFile, {fileName}) + L" - " + Format(kMsgOpenTimedOut, {LimitText(limitMs)}));
    }
    if (s.Failure)
        std::rethrow_exception(s.Failure);
    file_ = s.File.get();
}

TSourceThread::~TSourceThread()
{
    TShared& s = *shared_;
    std::unique_lock lock(s.Lock);
    if (s.Abandoned)
        return;
    s.Call = TShared::TCall::Close;
    s.Changed.WakeAll();
    // A close that does not come back leaves its thread as a hung read does.
    if (!s.Changed.WaitFor(lock, kSourceOpenLimitMs, [&] { return s.Ended; }))
        Abandon(s, lock);
}

std::optional<int32_t> TSourceThread::Read(uint32_t kind, void* request, uint32_t extra, uint32_t limitMs)
{
    if (abandoned_ || !request)
        return std::nullopt;
    TShared& s = *shared_;

    // The caller's request, pointed at the thread's buffer.
    uint8_t* callerLowest = nullptr;  // the caller's buffer from its lowest address
    size_t bytes = 0;
    if (kind == RX_KIND_VIDEO) {
        s.Frame = *static_cast<const TRX_FrameRequest*>(request);
        const size_t rows = PictureRows(*file_);
        const int64_t pitch = s.Frame.Pitch;
        const size_t rowBytes = size_t(std::llabs(pitch));
        bytes = rows * rowBytes;
        if (s.Frame.Buffer && bytes != 0) {
            auto* top = static_cast<uint8_t*>(s.Frame.Buffer);
            callerLowest = pitch < 0 ? top - (rows - 1) * rowBytes : top;
            s.Buffer.resize(bytes);
            s.Frame.Buffer = pitch < 0 ? s.Buffer.data() + (rows - 1) * rowBytes : s.Buffer.data();
        }
    } else {
        s.Sample = *static_cast<const TRX_SampleRequest*>(request);
        bytes = s.Sample.BufferBytes;
        if (s.Sample.Buffer && bytes != 0) {
            callerLowest = static_cast<uint8_t*>(s.Sample.Buffer);
            s.Buffer.resize(bytes);
            s.Sample.Buffer = s.Buffer.data();
        }
    }
    s.Kind = kind;
    s.Extra = extra;

    std::unique_lock lock(s.Lock);
    s.Call = TShared::TCall::Read;
    s.Changed.WakeAll();
    if (!s.Changed.WaitFor(lock, limitMs, [&] { return s.Call == TShared::TCall::None || s.Ended; })) {
        Abandon(s, lock);
        abandoned_ = true;
        lock.unlock();
        // Later opens of the same file make a source of their own instead
        // of sharing this one, whose plug-in handle is still busy.
        s.List.Withdraw(*file_);
        return std::nullopt;
    }
    if (s.Call != TShared::TCall::None)
        return std::nullopt;  // the thread ended without the read (cannot happen while not abandoned)
    if (s.Failure)
        std::rethrow_exception(s.Failure);

    const int32_t result = s.Result;
    if (kind == RX_KIND_VIDEO) {
        void* buffer = static_cast<TRX_FrameRequest*>(request)->Buffer;
        *static_cast<TRX_FrameRequest*>(request) = s.Frame;
        static_cast<TRX_FrameRequest*>(request)->Buffer = buffer;
    } else {
        void* buffer = static_cast<TRX_SampleRequest*>(request)->Buffer;
        *static_cast<TRX_SampleRequest*>(request) = s.Sample;
        static_cast<TRX_SampleRequest*>(request)->Buffer = buffer;
    }
    if (result == RX_OK && callerLowest)
        std::memcpy(callerLowest, s.Buffer.data(), bytes);
    return result;
}

int TSourceThread::AbandonedStillRunning() noexcept { return g_abandonedRunning.load(); }

} // namespace tarnix
