#include "TAudioCursor.h"

#include "ESoundTrackError.h"
#include "SeekDecision.h"
#include "pluginhost/SoundTrackChoice.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace tarnix {

namespace {

constexpr TSampleKinds kAudioKinds{skAudio};

// A quarter of a second of tolerance, and seeks aim an eighth of a second
// early. A seek that lands less than a sixteenth of a second before the
// wanted sample is repeated earlier: a decoder that starts afresh after a
// seek (MP2) needs that long before its output settles.
constexpr uint32_t kAudioToleranceDivisor = 4;
constexpr uint32_t kAudioLeadDivisor = 8;
constexpr uint32_t kAudioMarginDivisor = 16;

constexpr uint8_t kSilence8Bit = 0x80;
constexpr WORD kMaxUnsignedSampleBits = 8;

} // namespace

bool TAudioCursor::Open(const TGrabberFactory& makeGrabber, const std::wstring& fileName, int decoderChoice,
                        TAfterOpen afterOpen, int soundTrack)
{
    if (!OpenGrabber(makeGrabber, fileName, kAudioKinds, decoderChoice, afterOpen, soundTrack, {})) {
        // The file has no sound the platform can give: for a chosen later
        // track that is no conversion without it.
        if (soundTrack != 0)
            throw ESoundTrackError(NoSuchSoundTrackText(soundTrack, 0));
        return false;
    }
    Format = reinterpret_cast<const WAVEFORMATEX*>(Grabber->FFormat);
    // Reads count in whole sample frames: a format without a frame size
    // cannot be served.
    if (Format->nBlockAlign == 0 || Format->nSamplesPerSec == 0) {
        Format = nullptr;
        Grabber.reset();
        if (soundTrack != 0)
            throw ESoundTrackError(SoundTrackUndecodableText(soundTrack));
        return false;
    }
    SilenceByte = Format->wBitsPerSample <= kMaxUnsignedSampleBits ? kSilence8Bit : 0;
    Lead = Format->nSamplesPerSec / kAudioLeadDivisor;
    return true;
}

TRX_Result TAudioCursor::Describe(TRX_AudioFormat& audio) const
{
    if (audio.Size != RX_SIZE_AUDIO_FORMAT)
        return E_FAIL;
    audio.SampleCount = SampleCount();
    audio.Rate = Format->nSamplesPerSec;
    audio.Scale = 1;
    audio.Channels = Format->nChannels;
    audio.BitsPerSample = Format->wBitsPerSample;
    audio.BlockAlign = Format->nBlockAlign;
    return RX_OK;
}

TRX_Result TAudioCursor::Read(TRX_SampleRequest& request)
{
    if (request.Size > RX_SIZE_SAMPLE_REQUEST || !request.Buffer || request.BufferBytes == 0)
        return E_FAIL;
    request.Delivered = 0;
    TDSGetSample& grabber = *Grabber;
    const int64_t start = request.Start + Start;
    const int64_t end = End;  // the end of the stream, in stream positions
    if (request.Start < 0 || start >= end || static_cast<int32_t>(request.Wanted) <= 0)
        return RX_OK;

    std::lock_guard lock(Lock);
    const uint32_t rate = Format->nSamplesPerSec;
    const uint32_t blockAlign = Format->nBlockAlign;
    if (grabber.Parked())
        grabber.Unpark();
    if (!Current)
        Current = grabber.GetSampleData();
    const TSampleData* next = grabber.PeekSampleData();

    const int64_t tolerance = std::max<int64_t>(rate / kAudioToleranceDivisor, Lead);
    if (position::SoundNeedsSeek(Current.get(), next, start, SeekTarget, tolerance)) {
        FreeSampleData(Current);
        SeekTarget = SeekBefore(start, kMaxLeadSeconds * rate, rate / kAudioMarginDivisor);
    }

    auto* out = static_cast<uint8_t*>(request.Buffer);
    uint32_t written = 0;
    int64_t p = start;
    while (request.Delivered < request.Wanted && written < request.BufferBytes) {
        if (!Current) {
            Current = grabber.GetSampleData();
            if (!Current)
                break;  // the stream is over
        }
        const TSampleData& current = *Current;
        int64_t frames;
        const uint8_t* source = nullptr;  // null: silence
        if (current.Position > p) {
            frames = current.Position - p;  // a gap in the stream
        } else if (current.Position + current.Count > p) {
            frames = current.Position + current.Count - p;
            if (p < SoundFrom)
                frames = std::min(frames, SoundFrom - p);  // priming: silence
            else
                source = current.Data.get() + current.ReadOffset + int64_t(blockAlign) * (p - current.Position);
        } else if (!grabber.PeekSampleData()) {
            frames = end - p;  // the decoded audio ended early: silence up to the end
        } else {
            FreeSampleData(Current);
            continue;
        }
        frames = std::min<int64_t>({frames, int64_t(request.Wanted - request.Delivered),
                                    int64_t((request.BufferBytes - written) / blockAlign), end - p});
        if (frames <= 0)
            break;
        const size_t bytes = size_t(frames) * blockAlign;
        if (source)
            std::memcpy(out + written, source, bytes);
        else
            std::memset(out + written, SilenceByte, bytes);
        p += frames;
        request.Delivered += uint32_t(frames);
        written += uint32_t(bytes);
    }
    return RX_OK;
}

} // namespace tarnix
