#include "TDSGetSample.h"

#include "EDSGetSampleError.h"
#include "FloatPrecision.h"
#include "SamplePosition.h"
#include "TGetSampleFilter.h"
#include "TGetSampleInputPin.h"

#include "dsframework/ErrorText.h"
#include "dsframework/MediaType.h"

#include <objbase.h>
#include <vfwmsgs.h>
#include <uuids.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace tarnix {

namespace {

constexpr DWORD kSampleTimeoutMs = 10000;  // the longest wait for a decoded sample
constexpr DWORD kStopTimeoutMs = 10000;    // GetState's wait while the graph stops
// Stop requests while the graph still reports a running state; a graph that
// does not stop after these is released as it is.
constexpr int kStopAttempts = 10;
constexpr size_t kMinQueueDepth = 2;
// How much of the stream's end MeasureEnd decodes, in seconds, and how many
// times it steps back further when a seek lands past the end.
constexpr int64_t kEndProbeSeconds = 3;
constexpr int kEndProbeAttempts = 3;
constexpr const wchar_t* kGetSampleFilterName = L"GetSample";
constexpr const wchar_t* kSplitterName = L"Splitter";
constexpr HRESULT kNotConnected = VFW_E_NOT_CONNECTED;  // 0x80040209
constexpr long kDvResolutionFull = 1000;                // DVRESOLUTION_FULL: full-size DV decoding

// COM for the process: initialised on the first grabber's thread, ended at
// program end. Constant-initialised, so it is destroyed after everything
// that was made while the program ran (the plug-in list and its files).
class TComApartment {
public:
    constexpr TComApartment() noexcept = default;
    ~TComApartment()
    {
        if (initialized_)
            CoUninitialize();
    }
    // False when COM cannot be used on this thread.
    bool Ensure() noexcept
    {
        if (initialized_ || usable_)
            return true;
        HRESULT result = CoInitialize(nullptr);
        if (SUCCEEDED(result)) {
            initialized_ = true;  // S_FALSE too: it needs its CoUninitialize
            return true;
        }
        // Already initialised as a multi-threaded apartment: COM works, and
        // the initialisation is not ours to end.
        if (result == RPC_E_CHANGED_MODE) {
            usable_ = true;
            return true;
        }
        return false;
    }

private:
    bool initialized_ = false;
    bool usable_ = false;
};

TComApartment comApartment;
std::mutex comLock;

void CheckResult(HRESULT result)
{
    if (FAILED(result))
        throw EDSGetSampleError(ErrorText(result));
}

// The outside decoders that a decoder choice inserts.
struct TDecoder {
    CLSID ClassId;
    const wchar_t* Name;
};
const TDecoder kDecoders[] = {
    {{0x30146000, 0x87bf, 0x11d1, {0xbe, 0x74, 0xc9, 0x4e, 0x44, 0x92, 0x5f, 0x69}}, L"Sony MPEG Video Decoder"},
    {{0xe1f79440, 0x812f, 0x11d1, {0xbf, 0xa2, 0x00, 0xa0, 0x24, 0xec, 0x9d, 0xa6}}, L"Sony MPEG Audio Decoder"},
    {{0xcb51efc2, 0x40d6, 0x11d3, {0xb2, 0x65, 0x00, 0xa0, 0xc9, 0xa3, 0xa5, 0x6f}}, L"Ligos MPEG Video Decoder"},
    {{0x451ad9c2, 0x4ceb, 0x4c5a, {0xbc, 0x90, 0x46, 0x3e, 0x4f, 0x3c, 0x1e, 0x0c}}, L"Ligos MPEG Audio Decoder"},
};

// The Sony video decoder's settings interface; its first method after
// IUnknown sets one numbered setting.
const IID kSonyDecoderSettingsIid = {0x00703520, 0xb199, 0x11cf, {0x84, 0x10, 0x00, 0xa0, 0x24, 0xec, 0x9d, 0xa6}};
struct ISonyDecoderSettings : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetSetting(DWORD setting, DWORD value) = 0;
};
const DWORD kSonySettings[] = {1025, 1007, 1008};  // each set to 0

// The first pin of `filter` with the asked direction, or null.
ComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION direction)
{
    ComPtr<IEnumPins> pins;
    CheckResult(filter->EnumPins(pins.put()));
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.put(), nullptr) == S_OK && pin) {
        PIN_INFO info{};
        if (SUCCEEDED(pin->QueryPinInfo(&info))) {
            const ComPtr<IBaseFilter> owner = ComPtr<IBaseFilter>::Attach(info.pFilter);  // the info's reference
            if (info.dir == direction)
                return pin;
        }
    }
    return {};
}

// A filter is used when at least one of its output pins is connected.
bool HasConnectedOutput(IBaseFilter* filter)
{
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.put())) || !pins)
        return false;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.put(), nullptr) == S_OK && pin) {
        PIN_DIRECTION direction;
        if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT)
            continue;
        ComPtr<IPin> peer;
        HRESULT result = pin->ConnectedTo(peer.put());
        if (result != kNotConnected || peer)
            return true;
    }
    return false;
}

// Whether a pin offers at least one media type of `majorType`.
bool PinOffers(IPin* pin, const GUID& majorType)
{
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(types.put())) || !types)
        return false;
    AM_MEDIA_TYPE* type = nullptr;
    while (types->Next(1, &type, nullptr) == S_OK && type) {
        const bool offers = IsEqualGUID(type->majortype, majorType);
        DeleteMediaType(type);
        type = nullptr;
        if (offers)
            return true;
    }
    return false;
}

// The major type and subtype of a pin's first media type.
bool FirstMediaType(IPin* pin, GUID& majorType, GUID& subtype)
{
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(types.put())) || !types)
        return false;
    AM_MEDIA_TYPE* type = nullptr;
    if (types->Next(1, &type, nullptr) != S_OK || !type)
        return false;
    majorType = type->majortype;
    subtype = type->subtype;
    DeleteMediaType(type);
    return true;
}

// Wine's "GStreamer splitter filter", which splits and decodes every kind
// of file that GStreamer can play, tried first for a stream type not seen
// yet: the filter mapper lists every splitter and parser for a file's
// stream, and trying them in turn took 0.5-2 s of the first open (measured).
// Where it does not exist or does not serve the file, the mapper's list.
constexpr CLSID kDecodingSplitter = {0xf9d8d64e, 0xa144, 0x47dc, {0x8e, 0xe0, 0xf5, 0x34, 0x98, 0x37, 0x2c, 0x29}};

// The splitters that worked, by the source's stream type, for the process.
struct TKnownSplitter {
    GUID MajorType;
    GUID Subtype;
    CLSID Splitter;
};
std::mutex knownSplittersLock;
std::vector<TKnownSplitter> knownSplitters;

bool KnownSplitter(const GUID& majorType, const GUID& subtype, CLSID& splitter)
{
    std::lock_guard lock(knownSplittersLock);
    for (const TKnownSplitter& known : knownSplitters) {
        if (IsEqualGUID(known.MajorType, majorType) && IsEqualGUID(known.Subtype, subtype)) {
            splitter = known.Splitter;
            return true;
        }
    }
    return false;
}

void RememberSplitter(const GUID& majorType, const GUID& subtype, const CLSID& splitter)
{
    std::lock_guard lock(knownSplittersLock);
    for (TKnownSplitter& known : knownSplitters) {
        if (IsEqualGUID(known.MajorType, majorType) && IsEqualGUID(known.Subtype, subtype)) {
            known.Splitter = splitter;
            return;
        }
    }
    knownSplitters.push_back({majorType, subtype, splitter});
}

bool SameObject(IUnknown* a, IUnknown* b)
{
    ComPtr<IUnknown> ua, ub;
    if (FAILED(a->QueryInterface(IID_IUnknown, ua.put_void())) ||
        FAILED(b->QueryInterface(IID_IUnknown, ub.put_void())))
        return false;
    return ua.get() == ub.get();
}

} // namespace

TDSGetSample::TDSGetSample(const std::wstring& fileName, TSampleKinds acceptKinds, int decoderChoice,
                           int queueDepth)
    : FRoomEvent(CreateEventW(nullptr, FALSE, TRUE, nullptr)),
      FSampleEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      FQueueDepth(std::max<size_t>(kMinQueueDepth, queueDepth > 0 ? size_t(queueDepth) : 0))
{
    try {
        Build(fileName, acceptKinds, decoderChoice);
    } catch (...) {
        Teardown();
        throw;
    }
}

TDSGetSample::~TDSGetSample()
{
    Teardown();
}

void TDSGetSample::Build(const std::wstring& fileName, TSampleKinds acceptKinds, int decoderChoice)
{
    {
        std::lock_guard lock(comLock);
        if (!comApartment.Ensure())
            throw EDSGetSampleError(kMsgCannotHandleFile);
    }
    if (!FRoomEvent || !FSampleEvent)
        CheckResult(HRESULT_FROM_WIN32(GetLastError()));

    CheckResult(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                 FGraphBuilder.put_void()));

    {
        // Held only until the graph has its own reference: a filter that
        // never joins the graph goes with this one.
        auto* filter = new TGetSampleFilter(acceptKinds);
        ComPtr<IBaseFilter> held(filter->BaseFilter());
        filter->FOnSample = [this](IMediaSample* sample) { return SampleReceived(sample); };
        filter->FOnEndOfStream = [this] { return EndOfStreamReceived(); };
        CheckResult(FGraphBuilder->AddFilter(held.get(), kGetSampleFilterName));
        FGetSampleFilter = filter;
    }

    if (decoderChoice == dcRenderFile)
        BuildOneBranch(fileName, acceptKinds.Contains(skAudio) ? MEDIATYPE_Audio : MEDIATYPE_Video);
    else
        BuildWithDecoder(fileName, decoderChoice);

    // Decoders may leave the unit in any state.
    ResetFloatingPoint();

    if (!FGetSampleFilter->InputPin()->IsConnected())
        throw EDSGetSampleError(kMsgCannotHandleFile);

    Prune();
    RemoveClocks();

    CheckResult(FGraphBuilder.As(IID_IMediaControl, FMediaControl));
    CheckResult(FGraphBuilder.As(IID_IMediaPosition, FMediaPosition));
    REFTIME duration = 0;
    FMediaPosition->get_Duration(&duration);
    FDuration = duration;

    UpdateFormat();
    if (FRate == 0)
        throw EDSGetSampleError(kMsgCannotHandleFile);

    FRunning = true;
    CheckResult(FMediaControl->Run());
    PeekSampleData();
    if (FFirstPos > 0)
        MeasureEnd();
}

// On this platform a stream's time stamps need not start at 0 (an MPEG-1
// program stream's start at 0.54 s), while the duration that the graph
// reports is then the length of the content (3.96 s for a video-only file
// whose 100 frames run from 0.54 s to 4.54 s), not the time of its end; in
// other containers a late start comes with the end time as the duration.
// Only the stream itself can tell: its last seconds are decoded to find the
// end, and the stream starts over.
void TDSGetSample::MeasureEnd()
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
    // reported end (MPEG-1 audio), the rest is served as silence.
    FLength = std::max(FLength, end);
    Reposition(0);
}

// Only the branch that ends in the grabbing filter: the source, the
// splitter that takes its stream, and the splitter's pins of the grabber's
// media type, connected to the grabbing filter (with decoders between where
// the platform needs them). The splitter's other streams stay unconnected,
// so they are not decoded. RenderFile would put the platform's renderers on
// them (measured: the audio graph then decoded the video too, about 24 % of
// its time on MJPEG, and the video renderer loaded software OpenGL,
// 0.5-0.8 s of every open); rendering the source's pin "to existing
// renderers" only, or one intelligent Connect from the source, was no
// faster (measured 0.9-1.2 s for the audio graph: the graph builder tried
// every video decoder and renderer on the video pin before the audio pin).
// Where no such branch is found, the platform renders the whole file as
// before and the prune removes what is not ours.
void TDSGetSample::BuildOneBranch(const std::wstring& fileName, const GUID& majorType)
{
    ComPtr<IBaseFilter> source;
    if (SUCCEEDED(FGraphBuilder->AddSourceFilter(fileName.c_str(), fileName.c_str(), source.put()))) {
        if (ConnectStreamsOf(source.get(), majorType) || ConnectThroughSplitter(source.get(), majorType))
            return;
    }
    CheckResult(FGraphBuilder->RenderFile(fileName.c_str(), nullptr));
}

bool TDSGetSample::ConnectStreamsOf(IBaseFilter* filter, const GUID& majorType)
{
    IPin* grabberIn = FGetSampleFilter->InputPin();
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.put())) || !pins)
        return false;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.put(), nullptr) == S_OK && pin) {
        PIN_DIRECTION direction;
        if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT || !PinOffers(pin.get(), majorType))
            continue;
        // Directly first: the graph builder's intelligent connection asks
        // the platform's filter mapper, whose every enumeration keeps 33
        // registry keys open for good (measured on Wine 8.0).
        if (SUCCEEDED(FGraphBuilder->ConnectDirect(pin.get(), grabberIn, nullptr)) ||
            SUCCEEDED(FGraphBuilder->Connect(pin.get(), grabberIn)))
            return true;
    }
    return false;
}

// Tries one splitter on the source's output: joins it to the graph,
// connects the source to it and its stream of `majorType` to the grabbing
// filter; removes it again when that fails.
bool TDSGetSample::TrySplitter(IBaseFilter* splitter, IPin* sourceOut, const GUID& majorType)
{
    if (FAILED(FGraphBuilder->AddFilter(splitter, kSplitterName)))
        return false;
    ComPtr<IPin> splitterIn = FindPin(splitter, PINDIR_INPUT);
    if (splitterIn && SUCCEEDED(FGraphBuilder->ConnectDirect(sourceOut, splitterIn.get(), nullptr)) &&
        ConnectStreamsOf(splitter, majorType))
        return true;
    FGraphBuilder->RemoveFilter(splitter);
    return false;
}

// The filters that the platform registers for the source's stream (the
// splitters), tried in the order of their merit; registrations for any
// subtype count (the platform's "GStreamer splitter filter", which decodes,
// is registered so; the exact match for an AVI stream gave only a splitter
// without a video pin, and the video graph fell back to RenderFile). The one that worked is
// remembered for the stream's type, for the process: the platform's filter
// mapper keeps 33 registry keys open for good on every enumeration
// (measured on Wine 8.0), and the converter opens each file at least twice.
bool TDSGetSample::ConnectThroughSplitter(IBaseFilter* source, const GUID& majorType)
{
    ComPtr<IPin> sourceOut = FindPin(source, PINDIR_OUTPUT);
    if (!sourceOut)
        return false;
    GUID types[2] = {};
    if (!FirstMediaType(sourceOut.get(), types[0], types[1]))
        return false;
    CLSID first = kDecodingSplitter;
    const bool known = KnownSplitter(types[0], types[1], first);
    {
        ComPtr<IBaseFilter> splitter;
        if (SUCCEEDED(CoCreateInstance(first, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, splitter.put_void())) &&
            TrySplitter(splitter.get(), sourceOut.get(), majorType)) {
            if (!known)
                RememberSplitter(types[0], types[1], first);
            return true;
        }
    }
    ComPtr<IFilterMapper2> mapper;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                mapper.put_void())))
        return false;
    ComPtr<IEnumMoniker> monikers;
    if (FAILED(mapper->EnumMatchingFilters(monikers.put(), 0, FALSE, MERIT_DO_NOT_USE + 1, TRUE, 1, types, nullptr,
                                           nullptr, FALSE, TRUE, 0, nullptr, nullptr, nullptr)) ||
        !monikers)
        return false;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.put(), nullptr) == S_OK && moniker) {
        ComPtr<IBaseFilter> splitter;
        if (FAILED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, splitter.put_void())) || !splitter)
            continue;
        if (TrySplitter(splitter.get(), sourceOut.get(), majorType)) {
            CLSID found{};
            if (SUCCEEDED(splitter->GetClassID(&found)))
                RememberSplitter(types[0], types[1], found);
            return true;
        }
    }
    return false;
}

void TDSGetSample::BuildWithDecoder(const std::wstring& fileName, int decoderChoice)
{
    ComPtr<IBaseFilter> source;
    CheckResult(FGraphBuilder->AddSourceFilter(fileName.c_str(), fileName.c_str(), source.put()));
    if (decoderChoice < dcSonyVideo || decoderChoice > dcLigosAudio)
        return;  // only the source: the grabbing filter stays unconnected

    const TDecoder& decoder = kDecoders[decoderChoice - dcSonyVideo];
    ComPtr<IBaseFilter> filter;
    CheckResult(CoCreateInstance(decoder.ClassId, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.put_void()));
    CheckResult(FGraphBuilder->AddFilter(filter.get(), decoder.Name));
    if (decoderChoice == dcSonyVideo) {
        ComPtr<ISonyDecoderSettings> settings;
        CheckResult(filter.As(kSonyDecoderSettingsIid, settings));
        for (DWORD setting : kSonySettings)
            settings->SetSetting(setting, 0);
    }
    ComPtr<IPin> sourceOut = FindPin(source.get(), PINDIR_OUTPUT);
    ComPtr<IPin> decoderIn = FindPin(filter.get(), PINDIR_INPUT);
    ComPtr<IPin> decoderOut = FindPin(filter.get(), PINDIR_OUTPUT);
    ComPtr<IPin> grabberIn = FindPin(FGetSampleFilter->BaseFilter(), PINDIR_INPUT);
    if (!sourceOut || !decoderIn || !decoderOut || !grabberIn)
        throw EDSGetSampleError(kMsgCannotHandleFile);
    CheckResult(FGraphBuilder->Connect(sourceOut.get(), decoderIn.get()));
    CheckResult(FGraphBuilder->Connect(decoderOut.get(), grabberIn.get()));
}

// Removes every filter that feeds nothing, except the grabbing filter: the
// platform's renderers first, then pass by pass the filters whose only
// consumers went.
void TDSGetSample::Prune()
{
    ComPtr<IEnumFilters> filters;
    CheckResult(FGraphBuilder->EnumFilters(filters.put()));
    bool removed;
    do {
        removed = false;
        ComPtr<IBaseFilter> filter;
        while (filters->Next(1, filter.put(), nullptr) == S_OK && filter) {
            if (SameObject(filter.get(), FGetSampleFilter->BaseFilter()) || HasConnectedOutput(filter.get()))
                continue;
            FGraphBuilder->RemoveFilter(filter.get());
            CheckResult(filters->Reset());
            removed = true;
            break;
        }
    } while (removed);
}

// No filter has a clock: the graph runs as fast as it decodes.
void TDSGetSample::RemoveClocks()
{
    FGraphBuilder->SetDefaultSyncSource();
    ComPtr<IEnumFilters> filters;
    CheckResult(FGraphBuilder->EnumFilters(filters.put()));
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.put(), nullptr) == S_OK && filter) {
        filter->SetSyncSource(nullptr);
        ComPtr<IIPDVDec> dv;
        if (SUCCEEDED(filter.As(IID_IIPDVDec, dv)) && dv)
            dv->put_IPDisplay(kDvResolutionFull);
    }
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
        std::lock_guard lock(FLock);
        FDestroying = true;
        if (FRoomEvent)
            SetEvent(FRoomEvent.get());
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
    ClearQueue();
}

void TDSGetSample::ClearQueue() noexcept
{
    std::lock_guard lock(FLock);
    FQueue.clear();
}

TSampleDataPtr TDSGetSample::TakeOldest(bool remove, TSampleData** peeked)
{
    if (FEndReached)
        return nullptr;
    const DWORD startTick = GetTickCount();
    for (;;) {
        const DWORD waited = GetTickCount() - startTick;
        if (waited >= kSampleTimeoutMs ||
            WaitForSingleObject(FSampleEvent.get(), kSampleTimeoutMs - waited) != WAIT_OBJECT_0)
            throw EDSGetSampleError(kMsgErrorOccurred);

        std::lock_guard lock(FLock);
        // The event is set again whenever an entry stays queued, so the
        // queue is not empty here; should it be, the wait goes on.
        if (FQueue.empty())
            continue;
        if (!remove) {
            *peeked = FQueue.front().get();  // null: the end marker, which stays for Get
            SetEvent(FSampleEvent.get());
            return nullptr;
        }
        TSampleDataPtr oldest = std::move(FQueue.front());
        FQueue.pop_front();
        if (oldest) {
            SetEvent(FRoomEvent.get());
            if (!FQueue.empty())
                SetEvent(FSampleEvent.get());
        } else {
            FEndReached = true;
        }
        return oldest;
    }
}

TSampleData* TDSGetSample::PeekSampleData()
{
    TSampleData* peeked = nullptr;
    TakeOldest(false, &peeked);
    return peeked;
}

TSampleDataPtr TDSGetSample::GetSampleData()
{
    return TakeOldest(true, nullptr);
}

void TDSGetSample::Seek(int64_t position)
{
    ++seekCount_;
    Reposition(position);
}

void TDSGetSample::Reposition(int64_t position)
{
    TExtendedPrecision precision;
    double target;
    {
        std::lock_guard lock(FLock);
        FSeeking = true;
        FDiscontinuitySeen = false;
        FQueue.clear();
        SetEvent(FRoomEvent.get());
        ResetEvent(FSampleEvent.get());
        FEndReached = false;
        FFirstAfterStart = true;
        FSeekTime = static_cast<long double>(position) / FRate;
        FNextAudioPos = -1;
        ++FSeekGeneration;
        FSeekFlushCount = FGetSampleFilter->InputPin()->FlushCount();
        target = position::SeekSeconds(position, FRate);
    }
    // Not under the lock: the graph flushes and restarts the stream during
    // the call, and the streaming thread drops or queues samples meanwhile.
    if (FAILED(FMediaPosition->put_CurrentPosition(target))) {
        std::lock_guard lock(FLock);
        FEndReached = true;
        return;
    }
    {
        std::lock_guard lock(FLock);
        FSeeking = false;
    }
    PeekSampleData();
}

HRESULT TDSGetSample::SampleReceived(IMediaSample* sample)
{
    TExtendedPrecision precision;
    if (WaitForSingleObject(FRoomEvent.get(), INFINITE) != WAIT_OBJECT_0)
        return E_FAIL;

    bool seekingAtEntry;
    uint32_t generation;
    long double seekTime;
    {
        std::lock_guard lock(FLock);
        if (FDestroying) {
            SetEvent(FRoomEvent.get());  // every further delivery passes too
            return S_OK;
        }
        seekingAtEntry = FSeeking;
        generation = FSeekGeneration;
        seekTime = FSeekTime;
        if (FSeeking) {
            if (sample->IsDiscontinuity() == S_OK) {
                FDiscontinuitySeen = true;
            } else if (!FDiscontinuitySeen) {
                // Decoded before the seek: not wanted.
                SetEvent(FRoomEvent.get());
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
        std::lock_guard lock(FLock);
        if (FNextAudioPos >= 0 && sample->IsDiscontinuity() == S_FALSE &&
            position::ContinuesAudioRun(FNextAudioPos, record->Position, FRate)) {
            record->Position = FNextAudioPos;
            FNextAudioPos += record->Count;
        } else {
            FNextAudioPos = record->Position + record->Count;
        }
    }
    FCheckType = false;

    std::lock_guard lock(FLock);
    if (FSeekGeneration != generation || (FSeeking && !seekingAtEntry)) {
        // A seek began while this sample was being prepared.
        SetEvent(FRoomEvent.get());
        return S_OK;
    }
    record->FirstAfterStart = FFirstAfterStart;
    FFirstAfterStart = false;
    if (FSeekTime == 0 && record->FirstAfterStart)
        FFirstPos = record->Position;
    record->AtFirstPosition = record->Position == FFirstPos;
    FQueue.push_back(std::move(record));
    SetEvent(FSampleEvent.get());
    if (FQueue.size() < FQueueDepth || FSeeking)
        SetEvent(FRoomEvent.get());
    return S_OK;
}

HRESULT TDSGetSample::EndOfStreamReceived()
{
    std::lock_guard lock(FLock);
    // Sent before the seek's flush was over: the end of the stream before
    // the seek, which would end the new one.
    if (FSeeking && !FDiscontinuitySeen && FGetSampleFilter->InputPin()->FlushCount() == FSeekFlushCount)
        return S_OK;
    FQueue.push_back(nullptr);
    SetEvent(FSampleEvent.get());
    return S_OK;
}

} // namespace tarnix
