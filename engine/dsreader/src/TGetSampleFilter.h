// The grabbing filter: a renderer with one input pin and no output pin, at
// the end of the sample grabber's filter graph. It lets only the accepted
// media kinds connect, keeps a copy of the connection type with the rate,
// format block and block alignment derived from it, hands every sample and
// the end of the stream to its owner, and answers the graph's requests for
// the seeking interfaces by passing them to the upstream pin, so that the
// graph can seek the source through this renderer.
#pragma once

#include "SampleKind.h"
#include "TFloatToPcm.h"
#include "TPictureConverter.h"

#include "dsframework/TDirectShowFilter.h"

#include <strmif.h>

#include <functional>
#include <vector>

namespace tarnix {

class TGetSampleInputPin;

class TGetSampleFilter : public TDirectShowFilter {
public:
    // Called on the streaming thread for every sample, and at the end of the
    // stream. They may block as long as the owner likes.
    using TSampleCallback = std::function<HRESULT(IMediaSample* sample)>;
    using TEndOfStreamCallback = std::function<HRESULT()>;

    // The filter with its one input pin, "Input". Its count starts at 0: the
    // first reference is whoever takes it (the graph, in the program).
    explicit TGetSampleFilter(TSampleKinds acceptKinds);

    // The inherited answer first; only when that is E_NOINTERFACE, for
    // IMediaPosition and IMediaSeeking, the connected upstream pin's answer.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;

    GUID FilterClassID() override;
    std::string FilterName() override;

    // Whether a type may connect: it has a kind, and that kind is accepted;
    // or it is float sound (IsFloatAudio), skAudio is accepted and
    // FTakeFloatAudio is set.
    virtual bool CheckMediaType(const AM_MEDIA_TYPE& mediaType);
    // Makes `mediaType` the current type and derives FKind, FRate,
    // FRateUnknown, FFormat, FBlockAlign and FFloatToPcm from it. Float
    // sound taken with FTakeFloatAudio becomes skAudio, and FFormat and
    // FBlockAlign describe the 16-bit PCM it is served as. Raises EDSGetSampleError
    // "不正なメディアタイプです" for a type without a kind, or whose format
    // block is too short for the structure it has to be read as.
    virtual void ApplyMediaType(const AM_MEDIA_TYPE& mediaType);
    // Drops the copy of the connection type; the derived values stay.
    virtual void ClearMediaType();

    TGetSampleInputPin* InputPin() const noexcept { return FInputPin; }

    // Set by the owner before the filter joins a graph, never changed after.
    TSampleCallback FOnSample;
    TEndOfStreamCallback FOnEndOfStream;

    // Read by the owner. Written at connection time and, at most once more,
    // on the streaming thread while the owner handles its first sample.
    const TSampleKinds FAcceptKinds;
    TSampleKind FKind = skRGB24;
    AM_MEDIA_TYPE FMediaType{};  // deep copy of the connection type; all zero while unconnected
    long double FRate = 0;       // frames or samples per second
    bool FRateUnknown = false;   // the video type had no frame duration; FRate is the default
    int64_t FFrameDuration = 0;  // video: AvgTimePerFrame of the type (100 ns)
    // Video: the 40-byte BITMAPINFOHEADER; audio: the 18-byte WAVEFORMATEX
    // without extra bytes. The owner borrows the pointer.
    std::vector<BYTE> FFormat;
    uint32_t FBlockAlign = 0;  // nBlockAlign for audio, 0 for video
    // Whether float sound may connect, set by whoever connects the filter
    // before it does: for the sound of a splitter whose own reduction to 16
    // bits dithers (Wine's decoding splitter), so that the reader converts
    // the decoder's float itself, the same way every time.
    bool FTakeFloatAudio = false;
    // Audio connected as float: the conversion of each sample's bytes into
    // the PCM that FFormat describes; not Valid() for PCM as it comes.
    TFloatToPcm FFloatToPcm{0, 0};
    // Video: the colour matrix and range that a VIDEOINFOHEADER2 reports
    // (AMCONTROL_COLORINFO_PRESENT); unknown where the type says nothing.
    TColour FColour;

protected:
    ~TGetSampleFilter() override;

private:
    TGetSampleInputPin* FInputPin;  // owned through the pin list
};

} // namespace tarnix
