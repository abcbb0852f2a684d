#include "TSampleWriter.h"

#include "avi/TAviStream.h"

#include <tarnix/Thread.h>

#include <new>
#include <stdexcept>

namespace tarnix {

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
    thread_ = StartThread(&TSampleWriter::ThreadMain, this);
}

TSampleWriter::~TSampleWriter()
{
    queued_.WakeOneAfter(lock_, [this] { ending_ = true; });
    WaitForSingleObject(thread_.get(), INFINITE);
}

uint8_t* TSampleWriter::NextBuffer()
{
    std::unique_lock hold(lock_);
    freed_.Wait(hold, [this] { return failure_ || handedOver_ - done_ < slots_.size(); });
    ThrowIfFailed();
    return slots_[handedOver_ % slots_.size()].data.get();
}

void TSampleWriter::Write(TAviStream& stream, int32_t start, int32_t samples, uint32_t bytes, uint32_t flags)
{
    if (bytes > bufferBytes_)
        throw std::length_error("sample larger than the writer's buffers");
    {
        std::unique_lock hold(lock_);
        freed_.Wait(hold, [this] { return failure_ || handedOver_ - done_ < slots_.size(); });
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
    queued_.WakeOne();
}

void TSampleWriter::Finish()
{
    std::unique_lock hold(lock_);
    freed_.Wait(hold, [this] { return done_ == handedOver_; });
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
            std::unique_lock hold(lock_);
            queued_.Wait(hold, [this] { return done_ < handedOver_ || ending_; });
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
            std::lock_guard hold(lock_);
            if (failure) {
                failure_ = failure;
                done_ = handedOver_;  // what waits is dropped: nothing after a failed write goes to the file
            } else {
                ++done_;
            }
        }
        freed_.WakeOne();
    }
}

} // namespace tarnix
