// The source side of a sample grabber's filter graph: builds the branch
// from the file to the grabbing filter (the platform's source and splitter
// with only the stream of the grabber's media type connected, or an
// outside decoder that a decoder choice names), removes every filter that
// feeds nothing, and takes the clocks away. The walks over pins and media
// types are dsframework's (GraphHelpers), the outside decoders are listed in
// OutsideDecoders. Raises EDSGetSampleError with the platform's text of a
// failed call.
#pragma once

#include "OutsideDecoders.h"

#include <windows.h>
#include <strmif.h>

#include <string>
#include <vector>

namespace tarnix {

class TGetSampleFilter;

class TGrabberGraph {
public:
    // Works on `graph`, which holds `grabber` already; borrows both.
    TGrabberGraph(IGraphBuilder* graph, TGetSampleFilter* grabber);

    // The branch from `fileName` to the grabbing filter; `majorType`
    // (MEDIATYPE_Video or MEDIATYPE_Audio) names the grabber's stream, and
    // `streamIndex` which of the splitter's streams of that type (0 the
    // first). A later stream that the splitter does not show raises
    // ESoundTrackError; it is never replaced by the platform's choice.
    void Build(const std::wstring& fileName, const GUID& majorType, int decoderChoice, int streamIndex = 0);
    // The descriptions of the sound streams of the filter that the grabber
    // was connected to (SoundTrackList), after Build; empty when the graph
    // was rendered whole or the stream is not sound.
    const std::vector<std::wstring>& SoundTracks() const { return FSoundTracks; }
    // Removes every filter that feeds nothing, except the grabbing filter:
    // the platform's renderers first, then pass by pass the filters whose
    // only consumers went.
    void Prune();
    // No filter has a clock: the graph runs as fast as it decodes.
    void RemoveClocks();
    // The decoding splitter's streams run to the end of the file instead of
    // stopping at the duration it reports (see the definition). Before the
    // graph runs.
    void LetStreamsRunToTheirEnd();
    // Whether Wine's decoding splitter is in the graph: its decoders are
    // GStreamer's (see TDSGetSample's key-frame seeks), and it turns no
    // picture (measured on Wine 8.0: an MP4 whose display matrix turns it,
    // and a mirrored one, come out as coded; its videoflip only flips RGB
    // rows).
    bool HasDecodingSplitter();
    // Whether the grabbing filter's stream comes straight from Wine's
    // decoding splitter, which decodes inside GStreamer (and deinterlaces
    // there, see TFieldWeaver).
    bool FedByDecodingSplitter() const;

private:
    void BuildOneBranch(const std::wstring& fileName, const GUID& majorType);
    // Connects the output pin of `filter` that is its FStreamIndex-th to
    // offer `majorType` to the grabbing filter (for the first: the first of
    // them that connects); false when none connects. Raises ESoundTrackError
    // when the filter offers the type on fewer pins than that.
    bool ConnectStreamsOf(IBaseFilter* filter, const GUID& majorType);
    bool ConnectThroughSplitter(IBaseFilter* source, const GUID& majorType);
    bool ConnectOneSoundTrack(const std::wstring& fileName);
    enum class TSplitterResult {
        Connected,     // the stream goes to the grabbing filter
        NoSuchStream,  // took the file; every stream it shows is of another type
        NotTaken,      // refused the file, or showed nothing that connects
    };
    TSplitterResult TrySplitter(IBaseFilter* splitter, IPin* sourceOut, const GUID& majorType);
    void BuildWithDecoder(const std::wstring& fileName, int decoderChoice);

    IGraphBuilder* FGraphBuilder;
    TGetSampleFilter* FGetSampleFilter;
    int FStreamIndex = 0;
    std::vector<std::wstring> FSoundTracks;
};

} // namespace tarnix
