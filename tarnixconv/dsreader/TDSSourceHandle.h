// The state behind one handle of the built-in DirectShow reader: the two
// sample grabbers of a file (one for the video stream, one for the audio
// stream), the sample each stream's reads stand on, each stream's seek
// state, and the time origin that the two streams share.
//
// The host's frame n is the video sample at Position VideoStart + n, its
// sample n the audio sample frame at Position AudioStart + n. Reading in
// order walks the grabber's queue; a seek is made only for a read behind
// the current sample or beyond a small tolerance ahead of it.
#pragma once

#include "TDSGetSample.h"
#include "TPictureConverter.h"
#include "TSampleData.h"

#include "dsframework/TCriticalSection.h"
#include <Tarnix.h>

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

namespace tarnix {

class TDSSourceHandle {
public:
    // Opens both grabbers of `fileName`; a stream whose grabber cannot be
    // made is simply absent. Raises ETempError "ファイルにストリームが一つも
    // ありません" when neither could be made.
    TDSSourceHandle(const std::wstring& fileName, int videoDecoderChoice, int audioDecoderChoice);
    // Frees each stream's current sample, then its grabber.
    ~TDSSourceHandle();

    TDSSourceHandle(const TDSSourceHandle&) = delete;
    TDSSourceHandle& operator=(const TDSSourceHandle&) = delete;

    // Each returns RX_OK or E_FAIL; a raise inside them is the caller's to
    // turn into E_FAIL.
    TRX_Result GetStreamFormat(uint32_t kind, void* format);
    TRX_Result ReadPicture(TRX_FrameRequest& request);
    TRX_Result ReadAudio(TRX_SampleRequest& request);

    int64_t FrameCount() const;
    int64_t SampleCount() const;

    uint32_t Kinds = 0;  // RX_KIND_VIDEO and RX_KIND_AUDIO for the grabbers that opened

    TCriticalSection VideoLock;  // held for the whole of a video read
    TCriticalSection AudioLock;  // held for the whole of an audio read

    std::unique_ptr<TDSGetSample> VideoGrabber;
    TSampleDataPtr VideoCurrent;         // the sample video reads stand on
    int64_t VideoSeekTarget = 0;         // frame of the last video seek
    const BITMAPINFOHEADER* VideoFormat = nullptr;  // borrowed from the grabber
    int64_t VideoStart = 0;              // the stream's frame that the host sees as frame 0
    int64_t VideoEnd = 0;                // the stream position after the host's last frame
    std::unique_ptr<TPictureConverter> VideoConverter;  // decoded picture to BGR24

    std::unique_ptr<TDSGetSample> AudioGrabber;
    TSampleDataPtr AudioCurrent;
    int64_t AudioSeekBase = 0;           // sample frame of the last audio seek
    const WAVEFORMATEX* AudioFormat = nullptr;  // borrowed from the grabber
    uint8_t SilenceByte = 0;             // 0x80 for 8-bit samples, else 0
    int64_t AudioStart = 0;
    int64_t AudioEnd = 0;                // the stream position after the host's last sample

    // How far ahead of the wanted frame or sample frame a seek aims. It
    // grows when the platform lands a seek after the wanted one.
    int64_t VideoLead = 0;
    int64_t AudioLead = 0;

private:
    // The time origin and the ends of both streams: where the container
    // says (ContainerTimeline), else from the first samples.
    void SetTimeOrigin(const std::wstring& fileName);
    // Seeks `grabber` so that its first sample lies at least `margin` units
    // before `wanted` (or is the stream's first), aiming `lead` early and
    // aiming earlier again, a few times at most, while the platform lands
    // the seek later than that. Returns the position of the last seek.
    int64_t SeekBefore(TDSGetSample& grabber, int64_t wanted, int64_t& lead, int64_t leadLimit, int64_t margin);
};

} // namespace tarnix
