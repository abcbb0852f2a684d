#include "TDSGetSample.h"

#include "ContainerFrameRate.h"
#include "EDSGetSampleError.h"
#include "FileProbe.h"
#include "SampleLayout.h"
#include "SamplePosition.h"
#include "TGetSampleFilter.h"
#include "TGrabberGraph.h"
#include "TGetSampleInputPin.h"

#include "dsframework/ErrorText.h"
#include "dsframework/MediaType.h"

#include <tarnix/FloatingPoint.h>
#include <tarnix/HResult.h>

#include <objbase.h>
#include <vfwmsgs.h>
#include <uuids.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tarnix {

namespace {

constexpr DWORD kStopTimeoutMs = 10000;    // GetState's wait while the graph stops
// Stop requests while the graph still reports a running state; a graph that
// does not stop after these is released as it is.
constexpr int kStopAttempts = 10;
// How much of the stream's end MeasureEnd decodes, in seconds, and how many
// times it steps back further when a seek lands past the end.
constexpr int64_t kEndProbeSeconds = 1;
constexpr int kEndProbeAttempts = 3;
constexpr const wchar_t* kGetSampleFilterName = L"GetSample";
// A quality message's proportion for frames that keep pace (1000 = 100 %).
constexpr long kQualityOnTime = 1000;
constexpr long double kTimeUnitsPerSecond = 10000000;  // DirectShow times count 100 ns
// How many frames before a key-frame seek's target the decoder may start
// dropping. GStreamer's H.264 decoder decides whether to skip the next
// frame that nothing refers to from the lateness of the frame before it in
// decoding order, so frames just after the drop time can go missing too
// (measured: with the drop time one frame before the target, the target or
// the frame after it was missing in half of the seeks into libx264's
// defaults). Four frames kept every frame of libx264's defaults and of
// eight B-frames in a row; where a frame goes missing all the same (a
// deeper stream, or a variable frame rate's own gaps), SampleReceived sees
// the gap and MendSkippedFrames seeks again plainly.
constexpr int64_t kDropMargin = 4;

} // namespace

TDSGetSample::TDSGetSample(const std::wstring& fileName, TSampleKinds acceptKinds, int decoderChoice,
                           int queueDepth, TAfterOpen afterOpen, int streamIndex, TSeekPoints seekPoints)
    : FQueue(queueDepth > 0 ? size_t(queueDepth) : 0),
      // The queue's samples, the one the reader stands on and the one being
      // copied.
      FBlocks(TSampleBlockPool::Make(FQueue.Depth() + 2)),
      FSeekPoints(std::move(seekPoints))
{
    try {
        Build(fileName, acceptKinds, decoderChoice, afterOpen, streamIndex);
    } catch (...) {
        Teardown();
        throw;
    }
}

TDSGetSample::~TDSGetSample()
{
    Teardown();
}

void TDSGetSample::Build(const std::wstring& fileName, TSampleKinds acceptKinds, int decoderChoice,
                         TAfterOpen afterOpen, int streamIndex)
{
    if (!FCom.Usable())
        throw EDSGetSampleError(kMsgCannotHandleFile);

    CheckHResult<EDSGetSampleError>(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                 FGraphBuilder.put_void()), ErrorText);

    {
        // Held only until the graph has its own reference: a filter that
        // never joins the graph goes with this one.
        auto* filter = new TGetSampleFilter(acceptKinds);
        ComPtr<IBaseFilter> held(filter->BaseFilter());
        filter->FOnSample = [this](IMediaSample* sample) { return SampleReceived(sample); };
        filter->FOnEndOfStream = [this] { return EndOfStreamReceived(); };
        CheckHResult<EDSGetSampleError>(FGraphBuilder->AddFilter(held.get(), kGetSampleFilterName), ErrorText);
        FGetSampleFilter = filter;
    }

    TGrabberGraph graph(FGraphBuilder.get(), FGetSampleFilter);
    graph.Build(fileName, acceptKinds.Contains(skAudio) ? MEDIATYPE_Audio : MEDIATYPE_Video, decoderChoice,
                streamIndex);
    FSoundTracks = graph.SoundTracks();

    // Decoders may leave the unit in any state.
    ResetFloatingPoint();

    if (!FGetSampleFilter->InputPin()->IsConnected())
        throw EDSGetSampleError(kMsgCannotHandleFile);

    graph.Prune();
    FDecodingSplitter = graph.HasDecodingSplitter();
    graph.RemoveClocks();
    graph.LetStreamsRunToTheirEnd();
    if (!acceptKinds.Contains(skAudio) && FDecodingSplitter) {
        ComPtr<IPin> upstream;
        if (FGetSampleFilter->InputPin()->ConnectedTo(upstream.put()) == S_OK && upstream &&
            SUCCEEDED(upstream.As(IID_IQualityControl, FUpstreamQuality)) && FUpstreamQuality &&
            SUCCEEDED(FGraphBuilder.As(IID_IMediaSeeking, FMediaSeeking)) && FMediaSeeking)
            FKeyFrameSeeks = true;
    }

    CheckHResult<EDSGetSampleError>(FGraphBuilder.As(IID_IMediaControl, FMediaControl), ErrorText);
    CheckHResult<EDSGetSampleError>(FGraphBuilder.As(IID_IMediaPosition, FMediaPosition), ErrorText);
    REFTIME duration = 0;
    FMediaPosition->get_Duration(&duration);
    FDuration = duration;

    {
        std::lock_guard lock(FQueue.Lock());
        UpdateFormat();
    }
    WeaveFieldsWhereDelivered(fileName, graph);
    if (FRate == 0)
        throw EDSGetSampleError(kMsgCannotHandleFile);

    FRunning = true;
    CheckHResult<EDSGetSampleError>(FMediaControl->Run(), ErrorText);
    PeekSampleData();
    if (FFirstPos > 0)
        MeasureEnd(afterOpen);
    else if (afterOpen == TAfterOpen::Parked)
        Park();
}

// On this platform a stream's time stamps need not start at 0 (an MPEG-1
// program stream's start at 0.54 s), while the duration that the graph
// reports is then the length of the content (3.96 s for a video-only file
// whose 100 frames run from 0.54 s to 4.54 s), not the time of its end; in
// other containers a late start comes with the end time as the duration.
// Only the stream itself can tell: its last seconds are decoded to find the
// end, and the stream starts over.
void TDSGetSample::MeasureEnd(TAfterOpen afterOpen)
{
    TExtendedPrecision precision;
    const int64_t back = kEndProbeSeconds * static_cast<int64_t>(std::max<long double>(FRate, 1));
    int64_t target = FFirstPos + FLength;
    int64_t end = -1;
    for (int attempt = 0; attempt < kEndProbeAttempts && end < 0 && target > 0; ++attempt) {
        target = std::max<int64_t>(0, target - back);
        Reposition(target);
        while (TSampleDataPtr sample = GetSampleData())
            end = std::max(end, sample->Position + sample->Count);
    }
    // Only ever longer: where the platform stops delivering before the
    // reported end, the rest is served as silence.
    FLength = std::max(FLength, end);
    // Read to its end, the stream has nothing left to decode: parked as it
    // stands.
    if (afterOpen == TAfterOpen::Parked)
        FParked = true;
    else
        Reposition(0);
}


void TDSGetSample::UpdateFormat()
{
    TExtendedPrecision precision;
    FRate = FGetSampleFilter->FRate;
    FRateUnknown = FGetSampleFilter->FRateUnknown;
    // The platform gives frame durations in whole 100-ns units: 30 fps
    // becomes 333333, and 10^7 / 333333 is 30.00003, which drifts against
    // the exact audio rate (3.6 ms an hour). The rate that rounds to the
    // duration is the stream's own.
    FExactRate = {};
    if (IsVideoKind(FGetSampleFilter->FKind) && !FRateUnknown) {
        FExactRate = position::ExactFrameRate(FGetSampleFilter->FFrameDuration);
        if (FExactRate.Denominator != 0)
            FRate = static_cast<long double>(FExactRate.Numerator) / FExactRate.Denominator;
    }
    FBlockAlign = FGetSampleFilter->FBlockAlign;
    FKind = FGetSampleFilter->FKind;
    FColour = FGetSampleFilter->FColour;
    FFormat = FGetSampleFilter->FFormat.data();
    if (FWeaver && FExactRate.Denominator != 0) {
        FExactRate = HalfRate(FExactRate);
        FRate = static_cast<long double>(FExactRate.Numerator) / FExactRate.Denominator;
    }
    FFloatToPcm = FGetSampleFilter->FFloatToPcm;
    FLength = position::StreamLength(FRate, FDuration);
}

// Wine's decoding splitter deinterlaces every decoded video stream inside
// GStreamer, an interlaced one into a picture per field at twice the frame
// rate (a 125-frame DV AVI at 25 fps became 250 pictures at 50 fps). The
// container's own rate tells: exactly half the delivered one. On Windows
// the decoders deliver frames, and a stream from any other filter is read
// as it comes.
void TDSGetSample::WeaveFieldsWhereDelivered(const std::wstring& fileName, const TGrabberGraph& graph)
{
    if (!IsVideoKind(FKind) || FExactRate.Denominator == 0 || !FFormat || !graph.FedByDecodingSplitter())
        return;
    const position::TFrameRate container = ProbeFile(fileName, ReadContainerFrameRate, position::TFrameRate{});
    if (!DeliversFields(FExactRate, container))
        return;
    std::lock_guard lock(FQueue.Lock());
    MakeWeaver();
    UpdateFormat();
}

void TDSGetSample::MakeWeaver()
{
    BITMAPINFOHEADER header;
    std::memcpy(&header, FFormat, sizeof header);
    const int32_t rows = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    // The field rate: the filter's own, before UpdateFormat halves it.
    const position::TFrameRate fieldRate = position::ExactFrameRate(FGetSampleFilter->FFrameDuration);
    FWeaver = std::make_unique<TFieldWeaver>(PicturePlanes(PixelLayoutOf(FKind), header.biWidth, rows), fieldRate);
}

HRESULT TDSGetSample::ReceiveField(TSampleDataPtr field, uint32_t generation, bool seekingAtEntry)
{
    std::lock_guard lock(FQueue.Lock());
    if (FQueue.Generation() != generation || (FSeek.Seeking && !seekingAtEntry)) {
        // A seek began while this field was being prepared.
        FQueue.PassRoom();
        return S_OK;
    }
    TSampleDataPtr earlier;
    TSampleDataPtr frame = FWeaver->Add(std::move(field), earlier);
    if (!earlier && !frame) {
        // Held for its partner: the next field may come at once.
        FQueue.PassRoom();
        return S_OK;
    }
    if (earlier)
        QueueFrame(std::move(earlier));
    if (frame)
        QueueFrame(std::move(frame));
    return S_OK;
}

void TDSGetSample::QueueFrame(TSampleDataPtr frame)
{
    // The time-stamp rule at the frame rate; this platform's media times
    // never name frames (see SampleReceived).
    frame->Position = position::FromStreamTime(frame->StartTime, FRate);
    frame->FirstAfterStart = FSeek.FirstAfterStart;
    FSeek.FirstAfterStart = false;
    if (FSeek.SeekTime == 0 && frame->FirstAfterStart) {
        FFirstPos = frame->Position;
        FFirstTime = frame->StartTime;
    }
    frame->AtFirstPosition = frame->Position == FFirstPos;
    FQueue.Push(std::move(frame), FSeek.Seeking);
}

void TDSGetSample::Teardown() noexcept
{
    {
        // A streaming thread waiting for room wakes, drops its sample and
        // passes the wake-up on, so stopping never waits for a consumer.
        std::lock_guard lock(FQueue.Lock());
        FSeek.Destroying = true;
        FQueue.PassRoom();
    }
    try {
        if (FMediaControl && FRunning) {
            FMediaControl->Stop();
            FMediaControl->StopWhenReady();
            OAFilterState state = State_Stopped;
            for (int attempt = 0; attempt < kStopAttempts; ++attempt) {
                if (FMediaControl->GetState(kStopTimeoutMs, &state) != S_OK || state == State_Stopped)
                    break;
                FMediaControl->Stop();
                FMediaControl->StopWhenReady();
            }
        }
        // Releasing the graph destroys the grabbing filter.
        FGetSampleFilter = nullptr;
        FMediaControl.reset();
        FMediaPosition.reset();
        FMediaSeeking.reset();
        FUpstreamQuality.reset();
        FGraphBuilder.reset();
    } catch (...) {
        // Nothing here raises by design; a platform fault ends the releases.
    }
    FQueue.Clear();
}

TSampleData* TDSGetSample::PeekSampleData()
{
    MendSkippedFrames();
    return FQueue.Peek();
}

TSampleDataPtr TDSGetSample::GetSampleData()
{
    MendSkippedFrames();
    return FQueue.Take();
}

// A frame went missing after a key-frame seek (see SampleReceived): the
// stream starts again with a plain seek at the first missing frame, whose
// first sample follows the last good one, and this grabber seeks plainly
// from now on. The samples before the gap were decoded in full and stand.
void TDSGetSample::MendSkippedFrames()
{
    if (!FKeyFrameSeeks)
        return;
    const TSampleData* head = FQueue.Peek();
    if (!head || !head->AfterSkip)
        return;
    int64_t from;
    {
        std::lock_guard lock(FQueue.Lock());
        from = FSeek.MendFrom;
    }
    FKeyFrameSeeks = false;
    Reposition(from);
}

void TDSGetSample::Seek(int64_t position)
{
    ++FSeekCount;
    Reposition(position);
}

void TDSGetSample::Park()
{
    // A second before the end: a seek to the very end of an MPEG-1 stream
    // never came back on this platform (measured), one inside it always does.
    // It waits for the first sample like every seek, so that no sample of
    // the park can reach the queue after the next seek began.
    TExtendedPrecision precision;
    Reposition(std::max<int64_t>(0, FLength - static_cast<int64_t>(std::max<long double>(FRate, 1))));
    FParked = true;
}

void TDSGetSample::Unpark()
{
    Reposition(0);
}

int64_t TDSGetSample::SeekUnits(int64_t position) const
{
    TExtendedPrecision precision;
    const double target = position::SeekSeconds(position, FRate);
    const auto plain = static_cast<int64_t>(static_cast<long double>(target) * kTimeUnitsPerSecond);
    if (FSeekPoints.empty() || position <= 0)
        return plain;
    // The points' times count from the first of them, which the stream's
    // first picture stands for (FFirstTime, read from time 0).
    constexpr int64_t kUnitsPerTick = 1000;  // 100-ns units in 9 ticks of 90 kHz
    constexpr int64_t kTicks = 9;
    const uint64_t firstPts = FSeekPoints.front().Pts;
    for (auto point = FSeekPoints.rbegin(); point != FSeekPoints.rend(); ++point) {
        if (point->Pts < firstPts)
            continue;
        const int64_t at = FFirstTime + static_cast<int64_t>(point->Pts - firstPts) * kUnitsPerTick / kTicks;
        if (at <= plain)
            // One tick past the point's clock, which the remux leaves free
            // (TTransportStreamRemux): the platform's demuxer, which takes
            // the last pack at or before what it makes of the time asked
            // for, lands on the point whether its conversions keep that
            // tick or lose it (a seek to the clock itself came back one
            // tick short, measured).
            return ((static_cast<int64_t>(point->Scr) + 1) * kUnitsPerTick + kTicks - 1) / kTicks;
    }
    return 0;
}

void TDSGetSample::Reposition(int64_t position)
{
    TExtendedPrecision precision;
    double target;
    FParked = false;
    {
        std::lock_guard lock(FQueue.Lock());
        FSeek.Seeking = true;
        FSeek.DiscontinuitySeen = false;
        FQueue.Restart();
        FSeek.FirstAfterStart = true;
        FSeek.NextAudioPos = -1;
        FSeek.SeekFlushCount = FGetSampleFilter->InputPin()->FlushCount();
        if (FWeaver)
            FWeaver->Reset();
        target = position::SeekSeconds(position, FRate);
        if (FSeekPoints.empty()) {
            FSeek.SeekTime = static_cast<long double>(position) / FRate;
        } else {
            // Samples come with times from the clock asked for; a quarter
            // unit keeps the offset from rounding down.
            const int64_t units = SeekUnits(position);
            target = static_cast<double>(static_cast<long double>(units) / kTimeUnitsPerSecond);
            FSeek.SeekTime = units == 0 ? 0 : (static_cast<long double>(units) + 0.25L) / kTimeUnitsPerSecond;
        }
        FSeek.DropFrame = position - kDropMargin;
        FSeek.MustFrom = position - 1;
        FSeek.LastQueued = -1;
        FSeek.MendFrom = -1;
        // The decoder counts its times from the stream's first picture,
        // which the positions put at FFirstPos (an MP4 with B-frames: 2);
        // behind the program stream demuxer of a remuxed transport stream
        // they are the stream's own time stamps, which the positions count
        // from 0 (measured on the 1080p H.264 file of scripts/bench
        // dsreader in a transport stream: a random read in 155-170 ms so,
        // 250 ms counted from the first picture, 220 ms without the drop).
        const int64_t dropFrame = FSeek.DropFrame - (FSeekPoints.empty() ? FFirstPos : 0);
        FSeek.DropBefore = FKeyFrameSeeks && dropFrame > 0
                               ? static_cast<int64_t>(static_cast<long double>(dropFrame) * kTimeUnitsPerSecond / FRate)
                               : 0;
    }
    // Not under the lock: the graph flushes and restarts the stream during
    // the call, and the streaming thread drops or queues samples meanwhile.
    HRESULT result;
    if (FKeyFrameSeeks) {
        // GStreamer's decoders decode from the key frame before the target
        // whatever the seek asks, and by default drop the pictures before
        // the target only after decoding them all. A key-frame seek starts
        // the stream at the key frame, and the decoder, told with the first
        // picture that those before the target are late, then skips the
        // frames that nothing refers to and drops the rest unseen, where
        // each would otherwise have been copied three times on its way
        // (measured on 1920x1080 H.264 with a key frame in 250: a random
        // read in 160-190 ms instead of 260, median; scripts/bench dsreader).
        // Samples before the target then arrive with negative times, which
        // the seek's offset makes positions from the stream's start again.
        // The audio grabber and every other platform seek plainly.
        LONGLONG current = static_cast<LONGLONG>(target * 10000000);
        result = FMediaSeeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame,
                                             nullptr, AM_SEEKING_NoPositioning);
    } else {
        result = FMediaPosition->put_CurrentPosition(target);
    }
    if (FAILED(result)) {
        std::lock_guard lock(FQueue.Lock());
        FQueue.MarkEnded();
        return;
    }
    {
        std::lock_guard lock(FQueue.Lock());
        FSeek.Seeking = false;
    }
    PeekSampleData();
}

HRESULT TDSGetSample::SampleReceived(IMediaSample* sample)
{
    TExtendedPrecision precision;
    FQueue.WaitForRoom();

    bool seekingAtEntry;
    uint32_t generation;
    long double seekTime;
    {
        std::lock_guard lock(FQueue.Lock());
        if (FSeek.Destroying) {
            FQueue.PassRoom();  // every further delivery passes too
            return S_OK;
        }
        seekingAtEntry = FSeek.Seeking;
        generation = FQueue.Generation();
        seekTime = FSeek.SeekTime;
        if (FSeek.Seeking) {
            if (sample->IsDiscontinuity() == S_OK) {
                FSeek.DiscontinuitySeen = true;
            } else if (!FSeek.DiscontinuitySeen) {
                // Decoded before the seek: not wanted.
                FQueue.PassRoom();
                return S_OK;
            }
        }
    }

    auto record = std::make_unique<TSampleData>();
    const LONG bufferSize = sample->GetSize();
    LONG length = sample->GetActualDataLength();
    if (length == 0)
        length = bufferSize;
    // Never more than the buffer holds, whatever the sample claims.
    length = std::clamp<LONG>(length, 0, std::max<LONG>(bufferSize, 0));
    BYTE* bytes = nullptr;
    if (length > 0 && (FAILED(sample->GetPointer(&bytes)) || !bytes))
        return E_FAIL;

    REFERENCE_TIME start = 0, stop = 0;
    if (FAILED(sample->GetTime(&start, &stop)))
        return E_FAIL;

    if (FCheckType) {
        TMediaTypePtr changed;
        if (sample->GetMediaType(changed.put()) == S_OK && changed.get()) {
            // The caller's thread reads the rate, the length and the format.
            std::lock_guard lock(FQueue.Lock());
            FGetSampleFilter->ApplyMediaType(*changed.get());
            UpdateFormat();
            // The first field has not reached the weaver yet.
            if (FWeaver)
                MakeWeaver();
        }
    }

    // Float sound is stored as the PCM it is served as; everything else as
    // it came. Not zeroed first: the copy overwrites every byte.
    const size_t stored = FFloatToPcm.Valid() ? FFloatToPcm.TargetBytes(size_t(length)) : size_t(length);
    record->DataSize = static_cast<int32_t>(stored);
    record->Data = FBlocks->Take(std::max<size_t>(stored, 1));
    if (FFloatToPcm.Valid())
        FFloatToPcm.Convert(bytes, size_t(length), record->Data.get());
    else if (length > 0)
        std::memcpy(record->Data.get(), bytes, size_t(length));
    record->ReadOffset = 0;
    record->Count = FBlockAlign != 0 ? record->DataSize / static_cast<int32_t>(FBlockAlign) : 1;

    const int64_t offset = position::SeekOffset(seekTime);
    record->StartTime = start + offset;
    record->StopTime = stop + offset;
    if (FWeaver) {
        FCheckType = false;
        return ReceiveField(std::move(record), generation, seekingAtEntry);
    }

    // The time-stamp rule numbers every sample. A media start is taken only
    // where it names the same unit: splitters that count media times in
    // frames or sample frames agree with it, while this platform's media
    // times hold 100-ns times and would number frame 1 of a 25 fps stream as
    // frame 400000.
    record->Position = position::FromStreamTime(record->StartTime, FRate);
    LONGLONG mediaStart = 0, mediaStop = 0;
    if (!FRateUnknown && sample->GetMediaTime(&mediaStart, &mediaStop) == S_OK &&
        position::MediaStartAgrees(mediaStart, record->StartTime, FRate))
        record->Position = mediaStart;

    if (FKind == skAudio && record->Count > 1) {
        std::lock_guard lock(FQueue.Lock());
        if (FSeek.NextAudioPos >= 0 && sample->IsDiscontinuity() == S_FALSE &&
            position::ContinuesAudioRun(FSeek.NextAudioPos, record->Position, FRate)) {
            record->Position = FSeek.NextAudioPos;
            FSeek.NextAudioPos += record->Count;
        } else {
            FSeek.NextAudioPos = record->Position + record->Count;
        }
    }
    FCheckType = false;

    int64_t dropBefore = 0;
    {
        std::lock_guard lock(FQueue.Lock());
        if (FQueue.Generation() != generation || (FSeek.Seeking && !seekingAtEntry)) {
            // A seek began while this sample was being prepared.
            FQueue.PassRoom();
            return S_OK;
        }
        record->FirstAfterStart = FSeek.FirstAfterStart;
        FSeek.FirstAfterStart = false;
        if (FSeek.SeekTime == 0 && record->FirstAfterStart) {
            FFirstPos = record->Position;
            FFirstTime = record->StartTime;
        }
        record->AtFirstPosition = record->Position == FFirstPos;
        if (record->FirstAfterStart && FSeek.DropBefore > 0 && record->Position < FSeek.DropFrame)
            dropBefore = FSeek.DropBefore;
        // After a key-frame seek every frame from the one before the target
        // on must come (the reader's first picture lies before the target);
        // one that skips over such a frame marks where the decoder skipped
        // one it should not have.
        if (FSeek.DropBefore > 0 && !record->FirstAfterStart &&
            record->Position > std::max(FSeek.LastQueued + 1, FSeek.MustFrom))
        {
            record->AfterSkip = true;
            if (FSeek.MendFrom < 0)
                FSeek.MendFrom = std::max(FSeek.LastQueued + 1, FSeek.MustFrom);
        }
        FSeek.LastQueued = record->Position;
        FQueue.Push(std::move(record), FSeek.Seeking);
    }
    if (dropBefore > 0)
        TellDecoderToDropBefore(dropBefore);
    return S_OK;
}

// The first picture after a key-frame seek has come, so the platform's
// stream knows its new segment (a quality message before it is thrown away).
// A quality message that the frames up to `dropBefore` are late: the
// platform hands it to GStreamer as a QoS event, with which the decoder skips
// the frames no other frame refers to and drops the pictures before that
// time unseen. Nothing changes for the frames after it.
void TDSGetSample::TellDecoderToDropBefore(int64_t dropBefore) noexcept
{
    Quality quality{};
    quality.Type = Flood;
    quality.Proportion = kQualityOnTime;
    quality.Late = 0;
    quality.TimeStamp = dropBefore;
    FUpstreamQuality->Notify(FGetSampleFilter->BaseFilter(), quality);
}

HRESULT TDSGetSample::EndOfStreamReceived()
{
    std::lock_guard lock(FQueue.Lock());
    // Sent before the seek's flush was over: the end of the stream before
    // the seek, which would end the new one.
    if (FSeek.Seeking && !FSeek.DiscontinuitySeen && FGetSampleFilter->InputPin()->FlushCount() == FSeek.SeekFlushCount)
        return S_OK;
    // The last first field has no partner coming: its picture stands alone.
    if (FWeaver) {
        if (TSampleDataPtr last = FWeaver->Flush())
            QueueFrame(std::move(last));
    }
    FQueue.PushEnd();
    return S_OK;
}

} // namespace tarnix
