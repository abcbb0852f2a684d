// The audio stream of a handle of the built-in reader: its grabber, which
// accepts PCM, and its reads. The host's sample n is the audio sample frame
// at Position Start + n. Reading in order walks the grabber's queue; a seek
// is made only for a read behind the current sample or more than a quarter
// of a second ahead of the next decoded one, and gaps in the stream are
// filled with silence.
#pragma once

#include "TStreamCursor.h"

#include <Tarnix.h>

#include <windows.h>
#include <mmreg.h>

#include <cstdint>
#include <string>

namespace tarnix {

class TAudioCursor : public TStreamCursor {
public:
    // Makes the grabber of the file's sound; false when the file has no
    // sound for the host (see OpenGrabber; a format without a frame size or
    // a rate cannot be served either). `afterOpen` says where the stream
    // waits for its first read; `soundTrack` which of the file's sound
    // tracks it serves (0 the first). A later track that the file lacks, or
    // that cannot be served, raises ESoundTrackError.
    bool Open(const TGrabberFactory& makeGrabber, const std::wstring& fileName, int decoderChoice,
              TAfterOpen afterOpen, int soundTrack = 0);

    int64_t SampleCount() const noexcept { return Count(); }
    // RX_OK or E_FAIL.
    TRX_Result Describe(TRX_AudioFormat& format) const;
    // Delivers the request's sample frames, silence where the stream has
    // none; RX_OK or E_FAIL. Holds the lock for the whole read once the
    // request is found readable.
    TRX_Result Read(TRX_SampleRequest& request);

    // The stream position where the sound begins: what the platform
    // delivers before it is priming (ContainerTimeline) and reads as
    // silence. 0 for none.
    int64_t SoundFrom = 0;
    const WAVEFORMATEX* Format = nullptr;  // borrowed from the grabber
    uint8_t SilenceByte = 0;               // 0x80 for 8-bit samples, else 0
};

} // namespace tarnix
