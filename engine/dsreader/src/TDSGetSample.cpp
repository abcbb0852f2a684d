#include "TDSGetSample.h"

#include "EDSGetSampleError.h"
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

} // namespace

TDSGetSample::TDSGetSample(const std::wstring& fileName, TSampleKinds acceptKinds, int decoderChoice,
                           int queueDepth, TAfterOpen afterOpen, int streamIndex)
    : FQueue(queueDepth > 0 ? size_t(queueDepth) : 0)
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
    graph.RemoveClocks();
    graph.LetStreamsRunToTheirEnd();

    CheckHResult<EDSGetSampleError>(FGraphBuilder.As(IID_IMediaControl, FMediaControl), ErrorText);
    CheckHResult<EDSGetSampleError>(FGraphBuilder.As(IID_IMediaPosition, FMediaPosition), ErrorText);
    REFTIME duration = 0;
    FMediaPosition->get_Duration(&duration);
    FDuration = duration;

    {
        std::lock_guard lock(FQueue.Lock());
        UpdateFormat();
    }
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
    FLength = position::StreamLength(FRate, FDuration);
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
        FGraphBuilder.reset();
    } catch (...) {
        // Nothing here raises by design; a platform fault ends the releases.
    }
    FQueue.Clear();
}

TSampleData* TDSGetSample::PeekSampleData()
{
    return FQueue.Peek();
}

TSampleDataPtr TDSGetSample::GetSampleData()
{
    return FQueue.Take();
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
        FSeek.SeekTime = static_cast<long double>(position) / FRate;
        FSeek.NextAudioPos = -1;
        FSeek.SeekFlushCount = FGetSampleFilter->InputPin()->FlushCount();
        target = position::SeekSeconds(position, FRate);
    }
    // Not under the lock: the graph flushes and restarts the stream during
    // the call, and the streaming thread drops or queues samples meanwhile.
    if (FAILED(FMediaPosition->put_CurrentPosition(target))) {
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
    record->DataSize = length;
    // Not zeroed first: the copy overwrites every byte.
    record->Data = std::make_unique_for_overwrite<uint8_t[]>(size_t(std::max<LONG>(length, 1)));
    if (length > 0)
        std::memcpy(record->Data.get(), bytes, size_t(length));
    record->ReadOffset = 0;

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
        }
    }
    record->Count = FBlockAlign != 0 ? record->DataSize / static_cast<int32_t>(FBlockAlign) : 1;

    const int64_t offset = position::SeekOffset(seekTime);
    record->StartTime = start + offset;
    record->StopTime = stop + offset;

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

    std::lock_guard lock(FQueue.Lock());
    if (FQueue.Generation() != generation || (FSeek.Seeking && !seekingAtEntry)) {
        // A seek began while this sample was being prepared.
        FQueue.PassRoom();
        return S_OK;
    }
    record->FirstAfterStart = FSeek.FirstAfterStart;
    FSeek.FirstAfterStart = false;
    if (FSeek.SeekTime == 0 && record->FirstAfterStart)
        FFirstPos = record->Position;
    record->AtFirstPosition = record->Position == FFirstPos;
    FQueue.Push(std::move(record), FSeek.Seeking);
    return S_OK;
}

HRESULT TDSGetSample::EndOfStreamReceived()
{
    std::lock_guard lock(FQueue.Lock());
    // Sent before the seek's flush was over: the end of the stream before
    // the seek, which would end the new one.
    if (FSeek.Seeking && !FSeek.DiscontinuitySeen && FGetSampleFilter->InputPin()->FlushCount() == FSeek.SeekFlushCount)
        return S_OK;
    FQueue.PushEnd();
    return S_OK;
}

} // namespace tarnix
