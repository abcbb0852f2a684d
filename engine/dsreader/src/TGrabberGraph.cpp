#include "TGrabberGraph.h"

#include "EDSGetSampleError.h"
#include "ESoundTrackError.h"
#include "FileProbe.h"
#include "OutsideDecoders.h"
#include "SoundTrackList.h"
#include "SoundTrackPatches.h"
#include "TGetSampleFilter.h"
#include "TGetSampleInputPin.h"
#include "TPatchedFileSource.h"

#include "dsframework/ErrorText.h"
#include "dsframework/GraphHelpers.h"
#include "dsframework/MediaType.h"
#include "pluginhost/SoundTrackChoice.h"

#include <tarnix/HResult.h>
#include <tarnix/Lock.h>

#include <control.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <vector>

namespace tarnix {

namespace {

constexpr const wchar_t* kSplitterName = L"Splitter";
constexpr const wchar_t* kSourceName = L"Source";
constexpr long kDvResolutionFull = 1000;  // DVRESOLUTION_FULL: full-size DV decoding

// The first pin of `filter` with the asked direction, or null; a failed
// enumeration raises.
ComPtr<IPin> FindPinOrRaise(IBaseFilter* filter, PIN_DIRECTION direction)
{
    ComPtr<IPin> pin;
    CheckHResult<EDSGetSampleError>(FindPin(filter, direction, pin), ErrorText);
    return pin;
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
TLock knownSplittersLock;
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

bool IsDecodingSplitter(IBaseFilter* filter)
{
    CLSID id{};
    return SUCCEEDED(filter->GetClassID(&id)) && IsEqualCLSID(id, kDecodingSplitter);
}

// The patches that hide every sound track but `shown`.
std::vector<TBytePatch> AllBut(const std::vector<std::vector<TBytePatch>>& hiding, size_t shown)
{
    std::vector<TBytePatch> patches;
    for (size_t i = 0; i < hiding.size(); ++i)
        if (i != shown)
            patches.insert(patches.end(), hiding[i].begin(), hiding[i].end());
    return patches;
}

// What the decoding splitter shows of the one sound track that `patches`
// leave in the file, in a graph of its own that never runs; nothing known
// where it shows none.
TSoundTrackFacts FactsOfTheTrackShown(const std::wstring& fileName, std::vector<TBytePatch> patches)
{
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> splitter;
    ComPtr<IBaseFilter> source = TPatchedFileSource::ForFile(fileName, std::move(patches));
    if (!source ||
        FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                graph.put_void())) ||
        FAILED(CoCreateInstance(kDecodingSplitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                splitter.put_void())) ||
        FAILED(graph->AddFilter(source.get(), kSourceName)) || FAILED(graph->AddFilter(splitter.get(), kSplitterName)))
        return {};
    ComPtr<IPin> sourceOut, splitterIn;
    if (FAILED(FindPin(source.get(), PINDIR_OUTPUT, sourceOut)) || !sourceOut ||
        FAILED(FindPin(splitter.get(), PINDIR_INPUT, splitterIn)) || !splitterIn ||
        FAILED(graph->ConnectDirect(sourceOut.get(), splitterIn.get(), nullptr)))
        return {};
    const std::vector<TSoundTrackFacts> shown = SoundTrackFactsOf(splitter.get());
    return shown.size() == 1 ? shown.front() : TSoundTrackFacts{};
}

} // namespace

TGrabberGraph::TGrabberGraph(IGraphBuilder* graph, TGetSampleFilter* grabber)
    : FGraphBuilder(graph), FGetSampleFilter(grabber)
{
}

void TGrabberGraph::Build(const std::wstring& fileName, const GUID& majorType, int decoderChoice, int streamIndex)
{
    FStreamIndex = streamIndex;
    if (decoderChoice == dcRenderFile)
        BuildOneBranch(fileName, majorType);
    else
        BuildWithDecoder(fileName, decoderChoice);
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
void TGrabberGraph::BuildOneBranch(const std::wstring& fileName, const GUID& majorType)
{
    if (IsEqualGUID(majorType, MEDIATYPE_Audio) && ConnectOneSoundTrack(fileName))
        return;
    ComPtr<IBaseFilter> source;
    if (SUCCEEDED(FGraphBuilder->AddSourceFilter(fileName.c_str(), fileName.c_str(), source.put()))) {
        if (ConnectStreamsOf(source.get(), majorType) || ConnectThroughSplitter(source.get(), majorType))
            return;
    }
    // Whatever the platform renders, its sound is taken as before.
    FGetSampleFilter->FTakeFloatAudio = false;
    // Rendering the whole file connects whichever stream the platform
    // picks: right for the first, never for a later one.
    if (FStreamIndex != 0)
        throw ESoundTrackError(NoSuchSoundTrackText(FStreamIndex, 0));
    CheckHResult<EDSGetSampleError>(FGraphBuilder->RenderFile(fileName.c_str(), nullptr), ErrorText);
}

bool TGrabberGraph::ConnectStreamsOf(IBaseFilter* filter, const GUID& majorType)
{
    IPin* grabberIn = FGetSampleFilter->InputPin();
    // Wine's decoding splitter offers the decoder's own sound format first
    // (float for AAC, WMA, AC-3...), then 16 bits, which GStreamer's
    // audioconvert makes with dither noise: taken as float, the reader
    // converts it the same way every time. Other splitters' sound (the
    // platform's own decoders on Windows) is taken as before.
    FGetSampleFilter->FTakeFloatAudio = IsDecodingSplitter(filter);
    int seen = 0;  // the pins before this one that offer the type
    const bool connected = AnyOutputPin(filter, [&](IPin* pin) {
        if (!PinOffers(pin, majorType) || seen++ < FStreamIndex)
            return false;
        // Directly first: the graph builder's intelligent connection asks
        // the platform's filter mapper, whose every enumeration keeps 33
        // registry keys open for good (measured on Wine 8.0).
        if (SUCCEEDED(FGraphBuilder->ConnectDirect(pin, grabberIn, nullptr)) ||
            SUCCEEDED(FGraphBuilder->Connect(pin, grabberIn)))
            return true;
        // A later stream is that stream or none.
        if (FStreamIndex != 0)
            throw ESoundTrackError(SoundTrackUndecodableText(FStreamIndex));
        return false;
    });
    if (!connected && seen > 0 && seen <= FStreamIndex)
        throw ESoundTrackError(NoSuchSoundTrackText(FStreamIndex, seen));
    if (connected && IsEqualGUID(majorType, MEDIATYPE_Audio)) {
        FSoundTracks = DescribeSoundTracks(filter);
        // Wine's decoding splitter shows a file's sound tracks in no fixed
        // order: its pins come in the order GStreamer's decoders happen to
        // finish setting up (measured on Wine 8.0 with GStreamer 1.22: the
        // two tracks of one MP4 came as a:0, a:1 in one graph and a:1, a:0
        // in the next, and so did Matroska's). A track there cannot be
        // named by its place, so none is offered, and a later one is
        // refused rather than replaced by whichever comes.
        if (FSoundTracks.size() > 1 && IsDecodingSplitter(filter)) {
            FSoundTracks.clear();
            if (FStreamIndex != 0)
                throw ESoundTrackError(SoundTracksInNoOrderText(FStreamIndex));
        }
    }
    return connected;
}

// Wine's decoding splitter gives a file's sound pins in no fixed order (see
// ConnectStreamsOf), so a track is chosen by what the splitter is shown:
// the file with every other sound track hidden (SoundTrackPatches), read
// through the reader's own source filter. The tracks are named the same
// way, each from a graph that shows it alone. Only MP4/QuickTime and
// Matroska files of two sound tracks or more on that splitter; false
// elsewhere, and the graph is built as for any file.
bool TGrabberGraph::ConnectOneSoundTrack(const std::wstring& fileName)
{
    const auto hiding = ProbeFile(fileName, SoundTrackHidingPatches, std::vector<std::vector<TBytePatch>>{});
    const size_t chosen = size_t(FStreamIndex);
    if (hiding.size() < 2 || chosen >= hiding.size())
        return false;
    ComPtr<IBaseFilter> splitter;
    if (FAILED(CoCreateInstance(kDecodingSplitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                splitter.put_void())))
        return false;
    ComPtr<IBaseFilter> source = TPatchedFileSource::ForFile(fileName, AllBut(hiding, chosen));
    if (!source || FAILED(FGraphBuilder->AddFilter(source.get(), kSourceName)))
        return false;
    ComPtr<IPin> sourceOut = FindPinOrRaise(source.get(), PINDIR_OUTPUT);
    // The splitter shows the chosen track alone: its first sound pin.
    FStreamIndex = 0;
    TSplitterResult result = TSplitterResult::NotTaken;
    try {
        if (sourceOut)
            result = TrySplitter(splitter.get(), sourceOut.get(), MEDIATYPE_Audio);
    } catch (...) {
        FStreamIndex = int(chosen);
        throw;
    }
    FStreamIndex = int(chosen);
    if (result != TSplitterResult::Connected) {
        FGraphBuilder->RemoveFilter(source.get());
        return false;
    }
    FSoundTracks.clear();
    for (size_t track = 0; track < hiding.size(); ++track) {
        TSoundTrackFacts facts;
        if (track == chosen) {
            const std::vector<TSoundTrackFacts> shown = SoundTrackFactsOf(splitter.get());
            if (!shown.empty())
                facts = shown.front();
        } else {
            facts = FactsOfTheTrackShown(fileName, AllBut(hiding, track));
        }
        FSoundTracks.push_back(SoundTrackText(int(track) + 1, facts));
    }
    return true;
}

// Tries one splitter on the source's output: joins it to the graph,
// connects the source to it and its stream of `majorType` to the grabbing
// filter; removes it again when that fails.
TGrabberGraph::TSplitterResult TGrabberGraph::TrySplitter(IBaseFilter* splitter, IPin* sourceOut,
                                                          const GUID& majorType)
{
    if (FAILED(FGraphBuilder->AddFilter(splitter, kSplitterName)))
        return TSplitterResult::NotTaken;
    ComPtr<IPin> splitterIn = FindPinOrRaise(splitter, PINDIR_INPUT);
    TSplitterResult result = TSplitterResult::NotTaken;
    if (splitterIn && SUCCEEDED(FGraphBuilder->ConnectDirect(sourceOut, splitterIn.get(), nullptr))) {
        if (ConnectStreamsOf(splitter, majorType))
            return TSplitterResult::Connected;
        if (OffersOnlyOtherStreams(splitter, majorType))
            result = TSplitterResult::NoSuchStream;
    }
    FGraphBuilder->RemoveFilter(splitter);
    return result;
}

// The filters that the platform registers for the source's stream (the
// splitters), tried in the order of their merit; registrations for any
// subtype count (the platform's "GStreamer splitter filter", which decodes,
// is registered so; the exact match for an AVI stream gave only a splitter
// without a video pin, and the video graph fell back to RenderFile). The one that worked is
// remembered for the stream's type, for the process: the platform's filter
// mapper keeps 33 registry keys open for good on every enumeration
// (measured on Wine 8.0), and the converter opens each file at least twice.
bool TGrabberGraph::ConnectThroughSplitter(IBaseFilter* source, const GUID& majorType)
{
    ComPtr<IPin> sourceOut = FindPinOrRaise(source, PINDIR_OUTPUT);
    if (!sourceOut)
        return false;
    GUID types[2] = {};
    if (!FirstMediaType(sourceOut.get(), types[0], types[1]))
        return false;
    CLSID first = kDecodingSplitter;
    const bool known = KnownSplitter(types[0], types[1], first);
    {
        ComPtr<IBaseFilter> splitter;
        if (SUCCEEDED(CoCreateInstance(first, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, splitter.put_void()))) {
            const TSplitterResult result = TrySplitter(splitter.get(), sourceOut.get(), majorType);
            if (result == TSplitterResult::Connected) {
                if (!known)
                    RememberSplitter(types[0], types[1], first);
                return true;
            }
            // The decoding splitter shows every stream it can play: when it
            // took the file and showed none of this type, the file has none.
            // The mapper's splitters and then rendering the whole file took
            // 2-3 s to find the same (measured on a video-only MPEG-1 file).
            if (result == TSplitterResult::NoSuchStream && IsEqualCLSID(first, kDecodingSplitter))
                throw EDSGetSampleError(kMsgCannotHandleFile);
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
        if (TrySplitter(splitter.get(), sourceOut.get(), majorType) == TSplitterResult::Connected) {
            CLSID found{};
            if (SUCCEEDED(splitter->GetClassID(&found)))
                RememberSplitter(types[0], types[1], found);
            return true;
        }
    }
    return false;
}

void TGrabberGraph::BuildWithDecoder(const std::wstring& fileName, int decoderChoice)
{
    ComPtr<IBaseFilter> source;
    CheckHResult<EDSGetSampleError>(FGraphBuilder->AddSourceFilter(fileName.c_str(), fileName.c_str(), source.put()), ErrorText);
    const TOutsideDecoder* found = OutsideDecoderOf(decoderChoice);
    if (!found)
        return;  // only the source: the grabbing filter stays unconnected

    const TOutsideDecoder& decoder = *found;
    ComPtr<IBaseFilter> filter;
    CheckHResult<EDSGetSampleError>(CoCreateInstance(decoder.ClassId, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.put_void()), ErrorText);
    CheckHResult<EDSGetSampleError>(FGraphBuilder->AddFilter(filter.get(), decoder.Name), ErrorText);
    if (decoderChoice == dcSonyVideo) {
        ComPtr<ISonyDecoderSettings> settings;
        CheckHResult<EDSGetSampleError>(filter.As(kSonyDecoderSettingsIid, settings), ErrorText);
        for (DWORD setting : kSonySettings)
            settings->SetSetting(setting, 0);
    }
    ComPtr<IPin> sourceOut = FindPinOrRaise(source.get(), PINDIR_OUTPUT);
    ComPtr<IPin> decoderIn = FindPinOrRaise(filter.get(), PINDIR_INPUT);
    ComPtr<IPin> decoderOut = FindPinOrRaise(filter.get(), PINDIR_OUTPUT);
    ComPtr<IPin> grabberIn = FindPinOrRaise(FGetSampleFilter->BaseFilter(), PINDIR_INPUT);
    if (!sourceOut || !decoderIn || !decoderOut || !grabberIn)
        throw EDSGetSampleError(kMsgCannotHandleFile);
    CheckHResult<EDSGetSampleError>(FGraphBuilder->Connect(sourceOut.get(), decoderIn.get()), ErrorText);
    CheckHResult<EDSGetSampleError>(FGraphBuilder->Connect(decoderOut.get(), grabberIn.get()), ErrorText);
}

// Removes every filter that feeds nothing, except the grabbing filter: the
// platform's renderers first, then pass by pass the filters whose only
// consumers went.
void TGrabberGraph::Prune()
{
    ComPtr<IEnumFilters> filters;
    CheckHResult<EDSGetSampleError>(FGraphBuilder->EnumFilters(filters.put()), ErrorText);
    bool removed;
    do {
        removed = false;
        ComPtr<IBaseFilter> filter;
        while (filters->Next(1, filter.put(), nullptr) == S_OK && filter) {
            if (SameObject(filter.get(), FGetSampleFilter->BaseFilter()) || HasConnectedOutput(filter.get()))
                continue;
            FGraphBuilder->RemoveFilter(filter.get());
            CheckHResult<EDSGetSampleError>(filters->Reset(), ErrorText);
            removed = true;
            break;
        }
    } while (removed);
}

// No filter has a clock: the graph runs as fast as it decodes.
void TGrabberGraph::RemoveClocks()
{
    FGraphBuilder->SetDefaultSyncSource();
    ComPtr<IEnumFilters> filters;
    CheckHResult<EDSGetSampleError>(FGraphBuilder->EnumFilters(filters.put()), ErrorText);
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.put(), nullptr) == S_OK && filter) {
        filter->SetSyncSource(nullptr);
        ComPtr<IIPDVDec> dv;
        if (SUCCEEDED(filter.As(IID_IIPDVDec, dv)) && dv)
            dv->put_IPDisplay(kDvResolutionFull);
    }
}

// Wine's decoding splitter starts its streams with a stop at the duration
// it reports, and GStreamer's MPEG program stream demuxer reports the
// length of the content (last time stamp minus first) while its time stamps
// keep their late start: ffmpeg's program streams start at 0.5 s, and their
// last half second never came (17 of the 900 frames of an MPEG-1 file, 14
// of the 50 of a DVD file, and their sound). GStreamer holds every stop it
// is given to that duration; only no stop at all lets everything through,
// and the splitter asks for none when its first pin's stop is 0. That pin
// need not be the grabber's, so every pin gets it. Seeks pass no stop and
// keep it.
void TGrabberGraph::LetStreamsRunToTheirEnd()
{
    ComPtr<IEnumFilters> filters;
    CheckHResult<EDSGetSampleError>(FGraphBuilder->EnumFilters(filters.put()), ErrorText);
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.put(), nullptr) == S_OK && filter) {
        CLSID clsid{};
        if (FAILED(filter->GetClassID(&clsid)) || !IsEqualCLSID(clsid, kDecodingSplitter))
            continue;
        AnyOutputPin(filter.get(), [](IPin* pin) {
            ComPtr<IMediaSeeking> seeking;
            if (SUCCEEDED(ComPtr<IPin>(pin).As(IID_IMediaSeeking, seeking)) && seeking) {
                LONGLONG noStop = 0;
                seeking->SetPositions(nullptr, AM_SEEKING_NoPositioning, &noStop, AM_SEEKING_AbsolutePositioning);
            }
            return false;
        });
    }
}

bool TGrabberGraph::HasDecodingSplitter()
{
    ComPtr<IEnumFilters> filters;
    if (FAILED(FGraphBuilder->EnumFilters(filters.put())) || !filters)
        return false;
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.put(), nullptr) == S_OK && filter) {
        CLSID clsid{};
        if (SUCCEEDED(filter->GetClassID(&clsid)) && IsEqualCLSID(clsid, kDecodingSplitter))
            return true;
    }
    return false;
}

bool TGrabberGraph::FedByDecodingSplitter() const
{
    ComPtr<IPin> upstream;
    if (FGetSampleFilter->InputPin()->ConnectedTo(upstream.put()) != S_OK || !upstream)
        return false;
    PIN_INFO info{};
    if (FAILED(upstream->QueryPinInfo(&info)))
        return false;
    const ComPtr<IBaseFilter> filter = ComPtr<IBaseFilter>::Attach(info.pFilter);  // QueryPinInfo added a reference
    CLSID clsid{};
    return filter && SUCCEEDED(filter->GetClassID(&clsid)) && IsEqualCLSID(clsid, kDecodingSplitter);
}

} // namespace tarnix
