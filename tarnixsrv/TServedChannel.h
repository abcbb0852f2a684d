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
#include <vector>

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
    // A picture the channel keeps in one of the data section's two picture
    // places, and what it was asked for with.
    struct TKeptPicture {
        bool Valid = false;
        std::vector<uint8_t> Record;
        server::TWireHeader Input{};
        server::TWireLayout Output{};
    };

    static unsigned __stdcall Entry(void* argument);
    void Serve() noexcept;
    void Answer(server::TChannelBlock& block) noexcept;
    // While the client reads in order, decodes the frame after the one just
    // answered into the other picture place.
    void ReadAhead() noexcept;
    bool Keeps(const TKeptPicture& kept, const uint8_t* record, const server::TChannelBlock& block) const noexcept;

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

    // The two picture places of the last request (the second 0 when the
    // client gave none), the picture kept in each, and which one the client
    // was last answered from.
    uint64_t places_[2] = {0, 0};
    TKeptPicture kept_[2];
    int answered_ = 0;
    // The last request's record when it read frame N of a source right after
    // frame N - 1 of it: then frame N + 1 is read ahead.
    bool inOrder_ = false;
    std::vector<uint8_t> lastRecord_;
    int64_t lastFrame_ = -1;
};

} // namespace tarnix::codec
