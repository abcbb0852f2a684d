// The outside DirectShow decoder filters that a grabber's decoder choice
// inserts between the file's source filter and the grabbing filter, by
// class identifier, and the settings the Sony video decoder is given.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace tarnix {

// How the grabber builds the source side of its graph.
enum TDecoderChoice : int {
    dcRenderFile = 0,       // the platform chooses the source and the decoders
    dcSonyVideo = 1,        // source filter, then the Sony MPEG Video Decoder
    dcSonyAudio = 2,        // source filter, then the Sony MPEG Audio Decoder
    dcLigosVideo = 3,       // source filter, then the Ligos MPEG Video Decoder
    dcLigosAudio = 4,       // source filter, then the Ligos MPEG Audio Decoder
};

struct TOutsideDecoder {
    CLSID ClassId;
    const wchar_t* Name;  // the filter's name in the graph
};

// The decoder of a choice from dcSonyVideo to dcLigosAudio; null for any
// other choice.
const TOutsideDecoder* OutsideDecoderOf(int decoderChoice) noexcept;

// The Sony video decoder's settings interface; its first method after
// IUnknown sets one numbered setting.
extern const IID kSonyDecoderSettingsIid;
struct ISonyDecoderSettings : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetSetting(DWORD setting, DWORD value) = 0;
};
// The settings the grabber sets to 0 on the Sony video decoder, in order.
inline constexpr DWORD kSonySettings[] = {1025, 1007, 1008};

} // namespace tarnix
