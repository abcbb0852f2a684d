// One stream's reading state inside a handle of the built-in reader: the
// stream's grabber, the sample that reads stand on (kept from one read to
// the next), the last seek, where the host's numbering starts and ends in
// the stream's positions, and the lead of its seeks. The base of the video
// and the audio cursor, which each own their reads; its lock is held for the
// whole of a read of the stream.
#pragma once

#include "SampleKind.h"
#include "TDSGetSample.h"
#include "TSampleData.h"

#include <tarnix/Lock.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarnix {

// Makes a stream's grabber: TDSGetSample's constructor (tests put failures
// in its place).
using TGrabberFactory = std::function<std::unique_ptr<TDSGetSample>(
    const std::wstring& fileName, TSampleKinds acceptKinds, int decoderChoice, int queueDepth, TAfterOpen afterOpen,
    int streamIndex, const TSeekPoints& seekPoints)>;
std::unique_ptr<TDSGetSample> MakeGrabber(const std::wstring& fileName, TSampleKinds acceptKinds, int decoderChoice,
                                          int queueDepth, TAfterOpen afterOpen, int streamIndex,
                                          const TSeekPoints& seekPoints);

class TStreamCursor {
public:
    TStreamCursor() = default;
    // Frees the current sample, then the grabber.
    virtual ~TStreamCursor();

    TStreamCursor(const TStreamCursor&) = delete;
    TStreamCursor& operator=(const TStreamCursor&) = delete;

    bool Opened() const noexcept { return Grabber != nullptr; }
    // The units the host sees: from Start to End.
    int64_t Count() const noexcept;
    // Frees the current sample, then the grabber.
    void Close() noexcept;

    TCriticalSection Lock;  // held for the whole of a read of the stream
    std::unique_ptr<TDSGetSample> Grabber;
    TSampleDataPtr Current;
    // Video: the frame the last seek was for; audio: the sample frame the
    // last seek aimed at. 0 before the first.
    int64_t SeekTarget = 0;
    int64_t Start = 0;  // the stream position that the host sees as 0
    int64_t End = 0;    // the stream position after the host's last unit
    // How far ahead of the wanted unit a seek aims. It grows when the
    // platform lands a seek after the wanted one.
    int64_t Lead = 0;

protected:
    // A seek's lead never exceeds this many seconds.
    static constexpr int64_t kMaxLeadSeconds = 10;

    // Makes the grabber. A grabber that cannot serve the file's stream of
    // this kind (its EDSGetSampleError: the file has no such stream, the
    // platform cannot decode it, or nothing arrives) leaves the cursor
    // without one, and the answer is false. Every other failure (out of
    // memory, a fault of the program, a sound track the file lacks:
    // ESoundTrackError) propagates as it is. `streamIndex` and `seekPoints`
    // are the grabber's.
    bool OpenGrabber(const TGrabberFactory& makeGrabber, const std::wstring& fileName, TSampleKinds acceptKinds,
                     int decoderChoice, TAfterOpen afterOpen, int streamIndex, const TSeekPoints& seekPoints);
    // Seeks the stream so that its first sample lies at least `margin` units
    // before `wanted` (or is the stream's first), aiming the lead early and
    // aiming earlier again, a few times at most, while the platform lands
    // the seek later than that. Returns the position of the last seek.
    int64_t SeekBefore(int64_t wanted, int64_t leadLimit, int64_t margin);
};

} // namespace tarnix
