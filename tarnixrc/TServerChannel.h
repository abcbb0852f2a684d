// A codec instance that reads through the frame server: its own channel on
// the process's server (TFrameServer), opened at the first frame, so that
// an instance that only answers QUERY, GET_FORMAT and BEGIN never starts
// one. Each frame goes to the server and its picture comes back through
// the channel's data section. Every wait also watches the server's process:
// a server that died is seen at once; one that takes longer than the limit
// (ServerTimeoutMs) is ended. Either way the frame is the codec's error
// picture, written here, and the next frame starts a new server.
#pragma once

#include "CodecPlaces.h"
#include "NetworkPermission.h"
#include "TFrameSource.h"
#include "TFrameServer.h"
#include "TSharedView.h"

#include <tarnix/Lock.h>
#include <tarnix/UniqueHandle.h>

#include <memory>
#include <string>

namespace tarnix::codec {

class TServerChannel : public TFrameSource {
public:
    TServerChannel();
    // Asks the server to close the channel, without waiting for it.
    ~TServerChannel() override;

    long Decompress(const TBitmapHeader& in, const uint8_t* data, const TOutputLayout& layout, uint8_t* out) override;

private:
    // The channel's objects on one server.
    struct TOpen {
        std::shared_ptr<TFrameServer> Server;
        ScopedHandle Block;
        TSharedView BlockView;
        ScopedHandle Request;
        ScopedHandle Reply;
        ScopedHandle Data;
        TSharedView DataView;
    };

    // A channel on the current server; raises Error with the line to show.
    std::unique_ptr<TOpen> Open();
    void Close() noexcept;
    long Send(const TBitmapHeader& in, const uint8_t* data, const TOutputLayout& layout, uint8_t* out);

    TLock lock_;
    TPluginPlaces places_;  // read at the instance's open, as in the player's process
    TNetworkPermission network_;  // likewise
    DWORD timeoutMs_;
    std::unique_ptr<TOpen> open_;
    bool traceFrame_ = false;  // the frame that opened the channel, when tracing
};

} // namespace tarnix::codec
