#include "TServerChannel.h"

#include "CodecMessages.h"
#include "CodecSettings.h"
#include "ErrorPicture.h"
#include "FailureText.h"
#include "ServerProtocol.h"
#include "ServerTrace.h"

#include <tarnix/Error.h>
#include <tarnix/Format.h>

#include <vfw.h>

#include <cstring>

namespace tarnix::codec {

using namespace server;

namespace {

// Data sections grow in steps, so that a slightly larger frame does not
// make a new one.
constexpr uint64_t kDataStep = 1 << 20;
// The bit that marks HKEY_CLASSES_ROOT, HKEY_CURRENT_USER and the other
// predefined keys (0x80000000 and up).
constexpr uintptr_t kPredefinedKeyBit = 0x80000000;

ScopedHandle NewEvent()
{
    ScopedHandle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!event)
        throw Error(L"CreateEvent failed");
    return event;
}

long Fail(const std::wstring& message, const TOutputLayout& layout, uint8_t* out)
{
    WriteErrorPicture(message, layout, out);
    return ICERR_ERROR;
}

} // namespace

TServerChannel::TServerChannel()
    : places_(CurrentPluginPlaces()), network_(NetworkPermission()), timeoutMs_(ServerTimeoutMs())
{
}

TServerChannel::~TServerChannel()
{
    Close();
}

void TServerChannel::Close() noexcept
{
    if (!open_)
        return;
    if (open_->Server->Alive()) {
        open_->BlockView.As<TChannelBlock>()->Command = kCloseChannel;
        SetEvent(open_->Request.get());
    }
    open_.reset();
}

std::unique_ptr<TServerChannel::TOpen> TServerChannel::Open()
{
    // A server that ended since it was current (its last channel closed a
    // while ago, as this one opens) refuses; the second try starts a new one.
    constexpr int kTries = 2;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        auto open = std::make_unique<TOpen>();
        open->Server = CurrentFrameServer();
        open->Block.reset(CreateSharedSection(sizeof(TChannelBlock)));
        if (!open->Block)
            throw Error(L"CreateFileMapping failed");
        open->BlockView = TSharedView(open->Block.get(), sizeof(TChannelBlock));
        if (!open->BlockView.Valid())
            throw Error(L"MapViewOfFile failed");
        open->Request = NewEvent();
        open->Reply = NewEvent();
        // The plug-in registry as this process sees it, where the platform
        // gives a key of its own for it (Windows). Wine answers the open of
        // HKEY_CURRENT_USER itself with the predefined value, which no
        // other process can use (measured: DuplicateHandle fails with
        // ERROR_INVALID_HANDLE); the server then reads its own
        // HKEY_CURRENT_USER, the same user's, and only a redirection of
        // the key inside the player (RegOverridePredefKey) does not carry.
        ScopedRegKey root;
        uint32_t remoteRoot = 0;
        if (RegOpenKeyExW(places_.RegistryRoot, nullptr, 0, KEY_ALL_ACCESS, root.put()) == ERROR_SUCCESS &&
            (uintptr_t(root.get()) & kPredefinedKeyBit) == 0)
            remoteRoot = open->Server->Give(reinterpret_cast<HANDLE>(root.get()));
        else
            root.release();  // a predefined key is not closed
        const uint32_t block = open->Server->Give(open->Block.get());
        const uint32_t request = open->Server->Give(open->Request.get());
        const uint32_t reply = open->Server->Give(open->Reply.get());
        if (block && request && reply &&
            open->Server->OpenChannel(block, request, reply, remoteRoot, places_, network_, timeoutMs_))
            return open;
    }
    throw Error(kMsgServerStopped);
}

long TServerChannel::Send(const TBitmapHeader& in, const uint8_t* data, const TOutputLayout& layout, uint8_t* out)
{
    auto* block = open_->BlockView.As<TChannelBlock>();
    const uint64_t offset = PictureOffset(in.SizeImage);
    const uint64_t spare = SparePictureOffset(offset, layout.Bytes);
    const uint64_t needed = spare + layout.Bytes;
    block->DataSection = 0;
    if (open_->DataView.Bytes() < needed) {
        const uint64_t bytes = (needed + kDataStep - 1) / kDataStep * kDataStep;
        open_->DataView.Reset();
        open_->Data.reset(CreateSharedSection(bytes));
        if (!open_->Data)
            throw std::bad_alloc();
        open_->DataView = TSharedView(open_->Data.get(), bytes);
        if (!open_->DataView.Valid())
            throw std::bad_alloc();
        block->DataSection = open_->Server->Give(open_->Data.get());
        if (!block->DataSection)
            throw Error(kMsgServerStopped);
        block->DataBytes = bytes;
    }
    std::memcpy(open_->DataView.Data(), data, in.SizeImage);
    block->Command = kDecompress;
    block->Input = {in.Size, in.Width, in.Height, in.Planes, in.BitCount, in.Compression, in.SizeImage};
    block->Output = {layout.Width,  layout.Height, layout.BitCount, uint16_t(layout.TopDown ? 1 : 0),
                     layout.Stride, layout.Bytes};
    block->OutputOffset = offset;
    block->SpareOffset = spare;
    block->AnswerOffset = offset;
    block->Result = ICERR_INTERNAL;
    if (traceFrame_)
        TraceServerStep("client: frame sent");
    SetEvent(open_->Request.get());

    HANDLE waits[] = {open_->Reply.get(), open_->Server->Process()};
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, timeoutMs_);
    if (woke == WAIT_OBJECT_0) {
        if (traceFrame_)
            TraceServerStep("client: frame answered");
        const uint64_t answer = block->AnswerOffset;
        if (answer != offset && answer != spare)
            throw Error(kMsgServerStopped);  // not a place this side gave
        std::memcpy(out, open_->DataView.Data() + answer, layout.Bytes);
        if (traceFrame_)
            TraceServerStep("client: picture copied");
        return block->Result;
    }
    const bool late = woke == WAIT_TIMEOUT;
    if (late)
        open_->Server->Terminate();
    open_.reset();  // the next frame opens a channel on a new server
    return Fail(late ? Format(kMsgServerTimeout, {std::to_wstring(timeoutMs_)}) : std::wstring(kMsgServerStopped),
                layout, out);
}

long TServerChannel::Decompress(const TBitmapHeader& in, const uint8_t* data, const TOutputLayout& layout, uint8_t* out)
{
    std::lock_guard lock(lock_);
    try {
        if (open_ && !open_->Server->Alive())
            open_.reset();
        traceFrame_ = !open_ && ServerTraceOn();
        if (traceFrame_)
            TraceServerStep("client: first frame of a channel");
        if (!open_)
            open_ = Open();
        return Send(in, data, layout, out);
    } catch (const Error& error) {
        open_.reset();
        return Fail(error.Message(), layout, out);
    } catch (const std::exception&) {
        open_.reset();
        return Fail(InternalFailureText(std::current_exception()), layout, out);
    }
}

} // namespace tarnix::codec
