// One channel of the frame server: one codec instance of the client, served
// on a thread of its own with a TCodecInstance of its own, until the client
// closes the channel or ends.
#pragma once

#include "ServerProtocol.h"
#include "TCodecInstance.h"
#include "TSharedView.h"

#include <tarnix/UniqueHandle.h>

#include <atomic>
#include <memory>

namespace tarnix::codec {

class TServedChannel {
public:
    // Takes over the handles that the client gave (values in this process)
    // and the places from `control`; raises Error when they are not usable
    // (it has closed them then).
    TServedChannel(const server::TControlBlock& control, HANDLE client);
    ~TServedChannel();
    TServedChannel(const TServedChannel&) = delete;
    TServedChannel& operator=(const TServedChannel&) = delete;

    // Serves the channel on a thread of its own, which deletes the channel
    // when it ends and counts `open` down then.
    static void Start(std::unique_ptr<TServedChannel> channel, std::atomic<int>& open);

private:
    static unsigned __stdcall Entry(void* argument);
    void Serve() noexcept;
    void Answer(server::TChannelBlock& block) noexcept;

    HANDLE client_;
    ScopedHandle block_;
    TSharedView blockView_;
    ScopedHandle request_;
    ScopedHandle reply_;
    ScopedRegKey registryRoot_;
    ScopedHandle data_;
    TSharedView dataView_;
    std::unique_ptr<TCodecInstance> instance_;
    std::atomic<int>* open_ = nullptr;
};

} // namespace tarnix::codec
