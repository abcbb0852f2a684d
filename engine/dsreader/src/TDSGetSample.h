// The sample grabber: reads one stream of a movie file through DirectShow
// and turns the push model of a running filter graph into a pull model.
//
// It builds a filter graph of its own around one grabbing filter (the
// branch from the file to it is TGrabberGraph's), takes the clock away so
// that the graph runs as fast as it decodes, and keeps the newest decoded
// samples in a short queue. The caller takes samples from the head of the queue in
// stream order and repositions the stream by seeking the running graph.
//
// Two threads meet here: the caller's, which creates, reads, seeks and
// destroys the grabber (one call at a time), and the graph's streaming
// thread, which delivers samples through the grabbing filter's callbacks.
// The streaming thread queues at most the queue's depth of samples and then
// waits for room (TSampleQueue); during a seek or the destruction it never
// waits.
#pragma once

#include "SampleKind.h"
#include "SamplePosition.h"
#include "TFieldWeaver.h"
#include "TFloatToPcm.h"
#include "TGrabberGraph.h"
#include "TPictureConverter.h"
#include "TSampleBlockPool.h"
#include "TSampleData.h"
#include "TSampleQueue.h"
#include "TTransportStreamRemux.h"

#include <tarnix/ComPtr.h>
#include <tarnix/ComScope.h>
#include <tarnix/Lock.h>
#include <tarnix/UniqueHandle.h>

#include <windows.h>
#include <control.h>
#include <strmif.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace tarnix {

class TGetSampleFilter;

// Where a stream stands when its grabber is made: at its start with the
// first sample queued, or parked near its end (see Parked).
enum class TAfterOpen { AtStart, Parked };

class TDSGetSample {
public:
    // Builds, starts and primes the graph: when this returns, the first
    // sample is queued, or the stream is parked. Raises EDSGetSampleError
    // ("このファイルは扱えません", "エラーが発生しました" or the platform's
    // text of a failed call); what was built is torn down first.
    // `streamIndex` chooses among the file's streams of the kind (0 the
    // first; see TGrabberGraph::Build).
    // `seekPoints`: for a stream of a transport stream remuxed for this
    // platform (TRemuxedSource), the points decoding can start from; every
    // seek then asks the platform for the pack clock of the last of them at
    // or before its target, where the platform's program stream demuxer,
    // which seeks by pack clocks and not by key frames, starts reading.
    TDSGetSample(const std::wstring& fileName, TSampleKinds acceptKinds, int decoderChoice, int queueDepth,
                 TAfterOpen afterOpen = TAfterOpen::AtStart, int streamIndex = 0, TSeekPoints seekPoints = {});
    // Stops the graph and releases everything; never waits for a consumer.
    ~TDSGetSample();

    TDSGetSample(const TDSGetSample&) = delete;
    TDSGetSample& operator=(const TDSGetSample&) = delete;

    // The oldest queued sample, left in the queue (the queue owns it); null
    // at the end of the stream. Waits at most 10 s for one, then raises
    // "エラーが発生しました".
    TSampleData* PeekSampleData();
    // The oldest queued sample, handed to the caller; null at the end of the
    // stream. The same wait.
    TSampleDataPtr GetSampleData();
    // Repositions the stream at `position` (frames or sample frames) and,
    // when the graph took the new position, waits for the first sample after
    // it. When the graph refuses, the stream reports its end until the next
    // seek that succeeds.
    void Seek(int64_t position);
    // Whether the stream is parked: positioned near its end, where the
    // platform has (almost) nothing left to decode, until Unpark or the next
    // Seek.
    bool Parked() const { return FParked; }
    // Back at the start, as the open left the stream: the same samples
    // follow as if it had never been parked. Not counted as a seek.
    void Unpark();

    // Called by the grabbing filter on the streaming thread.
    HRESULT SampleReceived(IMediaSample* sample);
    HRESULT EndOfStreamReceived();

    // Read by the plug-in after creation.
    int64_t FLength = 0;             // stream length in units
    double FDuration = 0;            // stream length in seconds, from the graph
    long double FRate = 0;           // units per second
    // Video: the exact rate that the frame duration is the rounding of
    // (Denominator 0 for none; FRate is then 10^7 / the duration).
    position::TFrameRate FExactRate;
    bool FRateUnknown = false;
    uint32_t FBlockAlign = 0;
    TSampleKind FKind = skRGB24;
    TColour FColour;                 // video: the colour the media type reports
    const uint8_t* FFormat = nullptr;  // BITMAPINFOHEADER or WAVEFORMATEX, borrowed from the filter
    int64_t FFirstPos = 0;           // Position of the first sample after a start from time 0 (see TSeekState)
    // Wine's "GStreamer splitter filter" decodes the stream: it hands the
    // pictures on as coded, never turned (TGrabberGraph::HasDecodingSplitter).
    bool FDecodingSplitter = false;
    int64_t FFirstTime = 0;          // and its StartTime (100 ns)
    // Sound: the descriptions of the file's sound tracks (TGrabberGraph::SoundTracks).
    std::vector<std::wstring> FSoundTracks;

    // Seeks made since creation (for tests of the reader's seek rules).
    int SeekCount() const noexcept { return FSeekCount; }
    // Whether the platform delivers this stream one picture per field and
    // the grabber weaves each frame's two back into one (see TFieldWeaver);
    // the rate and the length are then the frames'.
    bool WeavesFields() const noexcept { return FWeaver != nullptr; }

private:
    void Build(const std::wstring& fileName, TSampleKinds acceptKinds, int decoderChoice, TAfterOpen afterOpen,
               int streamIndex);
    void Park();
    // Copies the stream's rate, kind, colour, block alignment and format
    // from the grabbing filter and derives the length from the rate and the
    // duration. Under FQueue.Lock(): at creation, and on the streaming
    // thread when the first sample brings a new media type.
    void UpdateFormat();
    // The repositioning behind Seek.
    void Reposition(int64_t position);
    // The stream time (100 ns) that Reposition asks the platform for, to
    // read from frame or sample frame `position` on; see the constructor.
    int64_t SeekUnits(int64_t position) const;
    // Streams whose time stamps do not start at 0: finds where the stream
    // really ends by decoding its last second, then returns to the start,
    // or stays at the end, parked, as `afterOpen` says.
    void MeasureEnd(TAfterOpen afterOpen);
    void Teardown() noexcept;
    // Before the graph runs: when the stream comes from Wine's decoding
    // splitter at exactly twice the frame rate the file's container gives,
    // the pictures are fields, and from now on they are woven into frames.
    void WeaveFieldsWhereDelivered(const std::wstring& fileName, const TGrabberGraph& graph);
    // Streaming thread: a field picture of sample generation `generation`
    // to the weaver, and whatever frame that completes to the queue.
    HRESULT ReceiveField(TSampleDataPtr field, uint32_t generation, bool seekingAtEntry);
    // Under FQueue.Lock(): numbers a woven frame by its start and queues it.
    void QueueFrame(TSampleDataPtr frame);
    // Under FQueue.Lock(): a weaver for the pictures of the current format.
    void MakeWeaver();
    // Streaming thread, with the first sample after a key-frame seek: tells
    // the decoder that pictures before `dropBefore` come too late.
    void TellDecoderToDropBefore(int64_t dropBefore) noexcept;
    // Caller's thread, before a sample is handed out: see the definition.
    void MendSkippedFrames();

    // COM on the thread that makes the grabber, for as long as it lives:
    // first, so that it outlives the graph below.
    TComScope FCom;
    // The samples, the events between the two threads, the end flag and the
    // seek generation; its lock also guards the seek state below.
    TSampleQueue FQueue;
    // The blocks the samples are copied into, reused once the reader has
    // freed them.
    std::shared_ptr<TSampleBlockPool> FBlocks;
    ComPtr<IGraphBuilder> FGraphBuilder;  // its reference also keeps the grabbing filter alive
    ComPtr<IMediaControl> FMediaControl;
    ComPtr<IMediaPosition> FMediaPosition;
    // Key-frame seeks (see Reposition): the graph's seeking, and the quality
    // sink of the pin that feeds the grabbing filter.
    bool FKeyFrameSeeks = false;
    ComPtr<IMediaSeeking> FMediaSeeking;
    ComPtr<IQualityControl> FUpstreamQuality;
    TGetSampleFilter* FGetSampleFilter = nullptr;  // no reference: the graph holds it

    // The state that the caller's thread and the streaming thread share,
    // every field read and written under FQueue.Lock().
    //
    // The caller's thread (Reposition, Teardown) writes Seeking, SeekTime,
    // SeekFlushCount and Destroying, and starts each seek with
    // DiscontinuitySeen cleared, FirstAfterStart set and NextAudioPos -1.
    // The streaming thread (SampleReceived, EndOfStreamReceived) reads all
    // of them, sets DiscontinuitySeen, clears FirstAfterStart and moves
    // NextAudioPos on; it also writes FFirstPos and, with the first sample,
    // the format fields above (FRate, FLength, FFormat...) under the same
    // lock.
    struct TSeekState {
        long double SeekTime = 0;        // seconds of the last seek target; 0 until the first seek
        bool Seeking = false;            // a seek is under way
        bool DiscontinuitySeen = false;  // during the seek a sample flagged as a discontinuity arrived
        bool FirstAfterStart = true;     // the next queued sample is the first after start or seek
        bool Destroying = false;         // destruction has begun: every delivery is dropped
        int64_t NextAudioPos = -1;       // where the next audio packet should start; -1 for none
        // The pin's count of ended flushes when the last seek began: an end
        // of the stream that arrives during the seek before its flush is
        // over is the old stream's (the platform finishes delivering it
        // before it ends the flush; the new stream starts after).
        unsigned SeekFlushCount = 0;
        // Key-frame seeks: the stream time (100 ns) before which the
        // decoder may drop what it decodes; 0 for none.
        int64_t DropBefore = 0;
        int64_t DropFrame = 0;    // the first frame the decoder is asked to keep
        int64_t MustFrom = 0;     // every frame from this one on must come
        int64_t LastQueued = -1;  // Position of the last sample queued since the seek
        int64_t MendFrom = -1;    // the first frame the decoder skipped wrongly; -1 for none
    };
    TSeekState FSeek;

    // The caller's thread only.
    bool FRunning = false;
    bool FParked = false;  // by Park, until the next Reposition
    // The streaming thread only, after creation.
    bool FCheckType = true;  // the first sample has not been handled yet
    // Float sound's conversion into the PCM of FFormat, copied from the
    // filter by UpdateFormat; not Valid() for sound taken as it comes.
    TFloatToPcm FFloatToPcm{0, 0};

    std::atomic<int> FSeekCount{0};
    TSeekPoints FSeekPoints;  // the caller's thread only
    // Set before the graph runs, for the grabber's life; used under
    // FQueue.Lock() on the streaming thread, reset by Reposition.
    std::unique_ptr<TFieldWeaver> FWeaver;
};

} // namespace tarnix
