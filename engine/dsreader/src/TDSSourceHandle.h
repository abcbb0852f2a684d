// The state behind one handle of the built-in DirectShow reader: one
// cursor per stream (its grabber, the sample its reads stand on, its seek
// state and where the host's numbering lies in it) for the video and the
// audio stream of a file, and the time origin that the two share.
//
// The host's frame n is the video sample at Position Video.Start + n, its
// sample n the audio sample frame at Position Audio.Start + n. Reading in
// order walks the grabber's queue; a seek is made only for a read behind
// the current sample or beyond a small tolerance ahead of it (the
// decisions are SeekDecision's).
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

    // One stream's reading state: the grabber, the sample that reads stand
    // on (kept from one read to the next), the last seek, where the host's
    // numbering starts and ends in the stream's positions, and the lead of
    // its seeks.
    struct TStreamCursor {
        TCriticalSection Lock;  // held for the whole of a read of the stream
        std::unique_ptr<TDSGetSample> Grabber;
        TSampleDataPtr Current;
        // Video: the frame the last seek was for; audio: the sample frame
        // the last seek aimed at. 0 before the first.
        int64_t SeekTarget = 0;
        int64_t Start = 0;  // the stream position that the host sees as 0
        int64_t End = 0;    // the stream position after the host's last unit
        // How far ahead of the wanted unit a seek aims. It grows when the
        // platform lands a seek after the wanted one.
        int64_t Lead = 0;
    };

    TStreamCursor Video;
    TStreamCursor Audio;

    const BITMAPINFOHEADER* VideoFormat = nullptr;      // borrowed from the video grabber
    std::unique_ptr<TPictureConverter> VideoConverter;  // decoded picture to BGR24
    const WAVEFORMATEX* AudioFormat = nullptr;          // borrowed from the audio grabber
    uint8_t SilenceByte = 0;                            // 0x80 for 8-bit samples, else 0

private:
    // The time origin and the ends of both streams: where the container
    // says (ContainerTimeline), else from the first samples.
    void SetTimeOrigin(const std::wstring& fileName);
    // Seeks the stream so that its first sample lies at least `margin` units
    // before `wanted` (or is the stream's first), aiming the cursor's lead
    // early and aiming earlier again, a few times at most, while the
    // platform lands the seek later than that. Returns the position of the
    // last seek.
    int64_t SeekBefore(TStreamCursor& stream, int64_t wanted, int64_t leadLimit, int64_t margin);
};

} // namespace tarnix
