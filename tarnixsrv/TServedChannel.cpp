#include "TServedChannel.h"

#include "CodecSettings.h"
#include "ServerTrace.h"

#include <tarnix/Error.h>
#include <tarnix/Thread.h>

#include <vfw.h>

#include <string>

namespace tarnix::codec {

using namespace server;

namespace {

std::wstring PathField(const char16_t* field, uint32_t units)
{
    return std::wstring(reinterpret_cast<const wchar_t*>(field), std::min(units, kMaxPathUnits));
}

} // namespace

TServedChannel::TServedChannel(const TControlBlock& control, HANDLE client)
    : client_(client),
      block_(FromWire(control.ChannelSection)),
      request_(FromWire(control.RequestEvent)),
      reply_(FromWire(control.ReplyEvent)),
      registryRoot_(reinterpret_cast<HKEY>(FromWire(control.PluginRegistryRoot)))
{
    blockView_ = TSharedView(block_.get(), sizeof(TChannelBlock));
    if (!blockView_.Valid() || !request_ || !reply_)
        throw Error(L"the channel's handles are not usable");
    TPluginPlaces places;
    // No key from the client: its HKEY_CURRENT_USER is this process's.
    places.RegistryRoot = registryRoot_ ? registryRoot_.get() : HKEY_CURRENT_USER;
    places.CodecDirectory = PathField(control.CodecDirectory, control.CodecDirectoryUnits);
    places.InstallDirectory = PathField(control.InstallDirectory, control.InstallDirectoryUnits);
    TNetworkPermission network;
    network.AllowAll = control.AllowNetworkSources == 1;
    network.Servers = ServerList(PathField(control.AllowedServers, std::min(control.AllowedServersUnits, kMaxServerListUnits)));
    // No limit of the server's own on an open: the client's limit on the
    // whole frame ends the server.
    instance_ = std::make_unique<TCodecInstance>(std::move(places), std::move(network), INFINITE);
}

TServedChannel::~TServedChannel()
{
    instance_.reset();  // closes the source before the key it was found through
}

void TServedChannel::Start(std::unique_ptr<TServedChannel> channel, std::atomic<int>& open)
{
    channel->open_ = &open;
    ++open;
    try {
        ScopedHandle thread = StartThread(&Entry, channel.get());
        channel.release();  // the thread owns it now
    } catch (...) {
        --open;
        throw;
    }
}

unsigned __stdcall TServedChannel::Entry(void* argument)
{
    std::unique_ptr<TServedChannel> channel(static_cast<TServedChannel*>(argument));
    std::atomic<int>* open = channel->open_;
    channel->Serve();
    channel.reset();
    --*open;
    return 0;
}

void TServedChannel::Serve() noexcept
{
    HANDLE waits[] = {request_.get(), client_};
    bool first = ServerTraceOn();
    for (;;) {
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0)
            return;  // the client ended (the main thread ends the process)
        auto& block = *blockView_.As<TChannelBlock>();
        if (block.Command != kDecompress)
            return;  // closed
        if (first)
            TraceServerStep("server: first request");
        Answer(block);
        if (first)
            TraceServerStep("server: first picture written");
        first = false;
        SetEvent(reply_.get());
    }
}

void TServedChannel::Answer(TChannelBlock& block) noexcept
{
    block.Result = ICERR_BADPARAM;
    if (block.DataSection) {
        dataView_.Reset();
        data_.reset(FromWire(block.DataSection));
        dataView_ = TSharedView(data_.get(), block.DataBytes);
    }
    const TWireHeader& w = block.Input;
    const TBitmapHeader in{w.Size, w.Width, w.Height, w.Planes, w.BitCount, w.Compression, w.SizeImage};
    const TWireLayout& o = block.Output;
    const TOutputLayout layout{o.Width, o.Height, o.BitCount, o.TopDown != 0, o.Stride, o.Bytes};
    // The client checked the formats; the server only keeps to its section.
    if (!dataView_.Valid() || in.SizeImage > dataView_.Bytes() || block.OutputOffset < in.SizeImage ||
        block.OutputOffset > dataView_.Bytes() || layout.Bytes > dataView_.Bytes() - block.OutputOffset ||
        uint64_t(layout.Stride) * uint64_t(layout.Height) != layout.Bytes)
        return;
    try {
        block.Result = instance_->Decompress(in, dataView_.Data(), layout, dataView_.Data() + block.OutputOffset);
    } catch (...) {
        block.Result = ICERR_INTERNAL;  // Decompress writes its own error picture and raises nothing
    }
}

} // namespace tarnix::codec
