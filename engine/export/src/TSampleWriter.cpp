#include "TSampleWriter.h"

#include "avi/TAviStream.h"

#include <process.h>

#include <cerrno>
#include <new>
#include <stdexcept>
#include <system_error>

namespace tarnix {

namespace {

// Holds the slim lock exclusively for a scope.
class TExclusive {
public:
    explicit TExclusive(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
    ~TExclusive() { ReleaseSRWLockExclusive(&lock_); }
    TExclusive(const TExclusive&) = delete;
    TExclusive& operator=(const TExclusive&) = delete;

    // Waits on `condition` until `ready()` holds; the lock is given up
    // while waiting.
    template <class Ready>
    void Wait(CONDITION_VARIABLE& condition, Ready ready)
    {
        while (!ready())
            SleepConditionVariableSRW(&condition, &lock_, INFINITE, 0);
    }

private:
    SRWLOCK& lock_;
};

} // namespace

TSampleWriter::TSampleWriter(size_t buffers, size_t bufferBytes)
    : bufferBytes_(bufferBytes), slots_(buffers < 2 ? 2 : buffers)
{
    for (Slot& slot : slots_) {
        const size_t bytes = bufferBytes_ == 0 ? 1 : bufferBytes_;
        void* pages = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (!pages)
            throw std::bad_alloc();
        slot.data.reset(static_cast<uint8_t*>(pages));
    }
    // _beginthreadex rather than CreateThread: the thread uses the C
    // runtime (memcpy, exceptions), which sets itself up per thread there.
    thread_.reset(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &TSampleWriter::ThreadMain, this, 0, nullptr)));
    if (!thread_)
        throw std::system_error(errno, std::generic_category(), "writer thread");
}

TSampleWriter::~TSampleWriter()
{
    {
        TExclusive hold(lock_);
        ending_ = true;
    }
    WakeConditionVariable(&queued_);
    WaitForSingleObject(thread_.get(), INFINITE);
}

uint8_t* TSampleWriter::NextBuffer()
{
    TExclusive hold(lock_);
    hold.Wait(freed_, [this] { return failure_ || handedOver_ - done_ < slots_.size(); });
    ThrowIfFailed();
    return slots_[handedOver_ % slots_.size()].data.get();
}

void TSampleWriter::Write(TAviStream& stream, int32_t start, int32_t samples, uint32_t bytes, uint32_t flags)
{
    if (bytes > bufferBytes_)
        throw std::length_error("sample larger than the writer's buffers");
    {
        TExclusive hold(lock_);
        hold.Wait(freed_, [this] { return failure_ || handedOver_ - done_ < slots_.size(); });
        ThrowIfFailed();
        Slot& slot = slots_[handedOver_ % slots_.size()];
        slot.stream = &stream;
        slot.start = start;
        slot.samples = samples;
        slot.bytes = bytes;
        slot.flags = flags;
        last_ = slot.data.get();
        ++handedOver_;
    }
    WakeConditionVariable(&queued_);
}

void TSampleWriter::Finish()
{
    TExclusive hold(lock_);
    hold.Wait(freed_, [this] { return done_ == handedOver_; });
    ThrowIfFailed();
}

void TSampleWriter::ThrowIfFailed() const
{
    if (failure_)
        std::rethrow_exception(failure_);
}

unsigned __stdcall TSampleWriter::ThreadMain(void* self)
{
    static_cast<TSampleWriter*>(self)->Run();
    return 0;
}

// The thread: writes the slots in the order they were handed over. Nothing
// leaves it by an exception; a failure is kept for the export's thread.
void TSampleWriter::Run() noexcept
{
    for (;;) {
        const Slot* slot = nullptr;
        {
            TExclusive hold(lock_);
            hold.Wait(queued_, [this] { return done_ < handedOver_ || ending_; });
            if (done_ == handedOver_)
                return;  // ending, and everything handed over is written
            slot = &slots_[done_ % slots_.size()];
        }
        std::exception_ptr failure;
        try {
            slot->stream->Write(slot->start, slot->samples, slot->data.get(), slot->bytes, slot->flags);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            TExclusive hold(lock_);
            if (failure) {
                failure_ = failure;
                done_ = handedOver_;  // what waits is dropped: nothing after a failed write goes to the file
            } else {
                ++done_;
            }
        }
        WakeConditionVariable(&freed_);
    }
}

} // namespace tarnix
