#include "TServedChannel.h"

#include "CodecSettings.h"
#include "ReferenceRecord.h"
#include "ServerTrace.h"

#include <tarnix/Error.h>
#include <tarnix/Thread.h>

#include <vfw.h>

#include <algorithm>
#include <cstring>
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
        ReadAhead();
    }
}

bool TServedChannel::Keeps(const TKeptPicture& kept, const uint8_t* record, const TChannelBlock& block) const noexcept
{
    return kept.Valid && kept.Record.size() == block.Input.SizeImage &&
           std::memcmp(&kept.Input, &block.Input, sizeof(TWireHeader)) == 0 &&
           std::memcmp(&kept.Output, &block.Output, sizeof(TWireLayout)) == 0 &&
           std::equal(kept.Record.begin(), kept.Record.end(), record);
}

void TServedChannel::ReadAhead() noexcept
{
    if (!inOrder_ || !places_[1])
        return;
    const int place = 1 - answered_;
    TKeptPicture& next = kept_[place];
    next.Valid = false;
    try {
        next.Record = lastRecord_;
        SetRecordFrame(next.Record.data(), next.Record.size(), lastFrame_ + 1);
        next.Input = kept_[answered_].Input;
        next.Output = kept_[answered_].Output;
        const TWireHeader& w = next.Input;
        const TBitmapHeader in{w.Size, w.Width, w.Height, w.Planes, w.BitCount, w.Compression, w.SizeImage};
        const TWireLayout& o = next.Output;
        const TOutputLayout layout{o.Width, o.Height, o.BitCount, o.TopDown != 0, o.Stride, o.Bytes};
        // Only a picture that came out right is kept: a failure is left for
        // the request itself to meet and report.
        next.Valid = instance_->Decompress(in, next.Record.data(), layout, dataView_.Data() + places_[place]) == ICERR_OK;
    } catch (...) {
        next.Valid = false;
    }
}

void TServedChannel::Answer(TChannelBlock& block) noexcept
{
    block.Result = ICERR_BADPARAM;
    block.AnswerOffset = block.OutputOffset;
    if (block.DataSection) {
        dataView_.Reset();
        data_.reset(FromWire(block.DataSection));
        dataView_ = TSharedView(data_.get(), block.DataBytes);
        kept_[0].Valid = kept_[1].Valid = false;
    }
    const TWireHeader& w = block.Input;
    const TBitmapHeader in{w.Size, w.Width, w.Height, w.Planes, w.BitCount, w.Compression, w.SizeImage};
    const TWireLayout& o = block.Output;
    const TOutputLayout layout{o.Width, o.Height, o.BitCount, o.TopDown != 0, o.Stride, o.Bytes};
    // The client checked the formats; the server only keeps to its section.
    auto fits = [&](uint64_t offset) {
        return offset >= in.SizeImage && offset <= dataView_.Bytes() && layout.Bytes <= dataView_.Bytes() - offset;
    };
    inOrder_ = false;
    if (!dataView_.Valid() || in.SizeImage > dataView_.Bytes() || !fits(block.OutputOffset) ||
        (block.SpareOffset && (block.SpareOffset < block.OutputOffset + layout.Bytes || !fits(block.SpareOffset))) ||
        uint64_t(layout.Stride) * uint64_t(layout.Height) != layout.Bytes)
        return;
    if (places_[0] != block.OutputOffset || places_[1] != block.SpareOffset) {
        places_[0] = block.OutputOffset;
        places_[1] = block.SpareOffset;
        kept_[0].Valid = kept_[1].Valid = false;
    }
    const uint8_t* record = dataView_.Data();
    const TReferenceRecord parsed = ParseReferenceRecord(record, in.SizeImage);
    const bool next = parsed.Status == TRecordStatus::Ok && lastFrame_ >= 0 && parsed.Frame == lastFrame_ + 1 &&
                      lastRecord_.size() == in.SizeImage &&
                      std::equal(lastRecord_.begin() + kRecordPathStart, lastRecord_.end(), record + kRecordPathStart);
    long result = ICERR_OK;
    int place = 0;
    if (Keeps(kept_[0], record, block))
        place = 0;
    else if (Keeps(kept_[1], record, block))
        place = 1;
    else {
        place = places_[1] ? 1 - answered_ : 0;
        TKeptPicture& kept = kept_[place];
        kept.Valid = false;
        try {
            result = instance_->Decompress(in, record, layout, dataView_.Data() + places_[place]);
        } catch (...) {
            result = ICERR_INTERNAL;  // Decompress writes its own error picture and raises nothing
        }
        if (result == ICERR_OK) {
            try {
                kept.Record.assign(record, record + in.SizeImage);
                kept.Input = block.Input;
                kept.Output = block.Output;
                kept.Valid = true;
            } catch (...) {
            }
        }
    }
    answered_ = place;
    block.AnswerOffset = places_[place];
    block.Result = result;
    try {
        if (parsed.Status == TRecordStatus::Ok && result == ICERR_OK) {
            inOrder_ = next && kept_[place].Valid;
            lastRecord_.assign(record, record + in.SizeImage);
            lastFrame_ = parsed.Frame;
        } else {
            lastFrame_ = -1;
        }
    } catch (...) {
        inOrder_ = false;
        lastFrame_ = -1;
    }
}

} // namespace tarnix::codec
