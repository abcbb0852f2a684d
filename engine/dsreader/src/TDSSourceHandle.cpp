#include "TDSSourceHandle.h"

#include "ETempError.h"
#include "FloatPrecision.h"
#include "ContainerTimeline.h"
#include "JpegVideoProbe.h"
#include "SamplePosition.h"
#include "SeekDecision.h"

#include <tarnix/UniqueHandle.h>

#include <mmreg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace tarnix {

namespace {

constexpr TSampleKinds kVideoKinds = kReaderVideoKinds;
constexpr TSampleKinds kAudioKinds{skAudio};
constexpr int kQueueDepth = 2;

// Reading ahead is cheaper than a seek up to this many frames past the
// next decoded one.
constexpr int64_t kVideoSeekTolerance = 10;
// A video seek aims this many frames before the wanted one at first: the
// first picture after a seek then never has to stand for itself (this
// platform stamps it one frame early after an MPEG seek).
constexpr int64_t kVideoInitialLead = 1;
// The first picture after a seek must come at least this many frames
// before the wanted one.
constexpr int64_t kVideoSeekMargin = 1;
// Audio: a quarter of a second of tolerance, and seeks aim an eighth of a
// second early. A seek that lands less than a sixteenth of a second before
// the wanted sample is repeated earlier: a decoder that starts afresh after
// a seek (MP2) needs that long before its output settles.
constexpr uint32_t kAudioToleranceDivisor = 4;
constexpr uint32_t kAudioLeadDivisor = 8;
constexpr uint32_t kAudioMarginDivisor = 16;
// Seeks the platform lands too late are repeated, aiming earlier, this many
// times at most, then made once more from the farthest lead; the lead never
// exceeds this many seconds.
constexpr int kSeekAttempts = 4;
constexpr int64_t kMaxLeadSeconds = 10;

constexpr uint32_t kRateScale = 1000000;  // TRX_VideoFormat gets Rate / 1000000 frames per second
constexpr uint32_t kBitCount = 24;
constexpr uint8_t kSilence8Bit = 0x80;
constexpr WORD kMaxUnsignedSampleBits = 8;

TPixelLayout LayoutOf(TSampleKind kind)
{
    switch (kind) {
    case skRGB32: return TPixelLayout::Bgr32;
    case skI420: return TPixelLayout::I420;
    case skYV12: return TPixelLayout::YV12;
    case skNV12: return TPixelLayout::NV12;
    case skYUY2: return TPixelLayout::YUY2;
    case skAYUV: return TPixelLayout::AYUV;
    case skRGB24:
    case skAudio: break;
    }
    return TPixelLayout::Bgr24;
}

// Runs `probe` on a reader of the file's bytes; `fallback` when the file
// cannot be opened.
template <typename Probe, typename Result>
Result ProbeFile(const std::wstring& fileName, Probe probe, Result fallback)
{
    ScopedHandle file(CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return fallback;
    return probe([&](uint64_t offset, void* buffer, size_t bytes) -> size_t {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(offset);
        DWORD read = 0;
        if (offset > uint64_t(INT64_MAX) || SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) != TRUE ||
            ReadFile(file.get(), buffer, static_cast<DWORD>(bytes), &read, nullptr) != TRUE)
            return 0;
        return read;
    });
}

bool FileHasJpegVideo(const std::wstring& fileName)
{
    return ProbeFile(fileName, IsJpegCodedVideo, false);
}

} // namespace

TDSSourceHandle::TDSSourceHandle(const std::wstring& fileName, int videoDecoderChoice, int audioDecoderChoice)
{
    try {
        Video.Grabber = std::make_unique<TDSGetSample>(fileName, kVideoKinds, videoDecoderChoice, kQueueDepth);
        VideoFormat = reinterpret_cast<const BITMAPINFOHEADER*>(Video.Grabber->FFormat);
        const int32_t rows = VideoFormat->biHeight < 0 ? -VideoFormat->biHeight : VideoFormat->biHeight;
        const TPixelLayout layout = LayoutOf(Video.Grabber->FKind);
        const bool yuv = layout != TPixelLayout::Bgr24 && layout != TPixelLayout::Bgr32;
        const TColour colour =
            yuv ? ChooseColour(Video.Grabber->FColour, rows, FileHasJpegVideo(fileName)) : TColour{};
        VideoConverter = std::make_unique<TPictureConverter>(layout, VideoFormat->biWidth, rows,
                                                             VideoFormat->biHeight > 0, colour);
        Video.Lead = kVideoInitialLead;
        Kinds |= RX_KIND_VIDEO;
    } catch (...) {
        // The file simply has no video for the host.
        Video.Grabber.reset();
    }
    try {
        // Each stream has a graph of its own, and the platform's decoding
        // splitter decodes every stream of the file, throwing away what is
        // not connected: left running, the audio graph decoded the whole
        // video of an MPEG-1 file once more while only pictures were read
        // (measured: half as much processor time again). Parked near its end
        // it decodes (almost) nothing until the first sound read takes it
        // back to the start.
        const TAfterOpen afterOpen = Video.Grabber ? TAfterOpen::Parked : TAfterOpen::AtStart;
        Audio.Grabber =
            std::make_unique<TDSGetSample>(fileName, kAudioKinds, audioDecoderChoice, kQueueDepth, afterOpen);
        AudioFormat = reinterpret_cast<const WAVEFORMATEX*>(Audio.Grabber->FFormat);
        // Reads count in whole sample frames: a format without a frame size
        // cannot be served.
        if (AudioFormat->nBlockAlign == 0 || AudioFormat->nSamplesPerSec == 0)
            throw ETempError(kMsgNoStreams);
        SilenceByte = AudioFormat->wBitsPerSample <= kMaxUnsignedSampleBits ? kSilence8Bit : 0;
        Audio.Lead = AudioFormat->nSamplesPerSec / kAudioLeadDivisor;
        Kinds |= RX_KIND_AUDIO;
    } catch (...) {
        Audio.Grabber.reset();
        AudioFormat = nullptr;
    }
    if (Kinds == 0)
        throw ETempError(kMsgNoStreams);
    SetTimeOrigin(fileName);
}

TDSSourceHandle::~TDSSourceHandle()
{
    FreeSampleData(Video.Current);
    Video.Grabber.reset();
    FreeSampleData(Audio.Current);
    Audio.Grabber.reset();
}

void TDSSourceHandle::SetTimeOrigin(const std::wstring& fileName)
{
    TExtendedPrecision precision;
    const TContainerTimeline timeline = ProbeFile(fileName, ReadContainerTimeline, TContainerTimeline{});
    if (Video.Grabber)
        Video.End = Video.Grabber->FLength;
    if (Audio.Grabber)
        Audio.End = Audio.Grabber->FLength;
    const bool known = (Video.Grabber && timeline.Video.Known) || (Audio.Grabber && timeline.Audio.Known);
    if (known) {
        // The container's own timeline, as ffmpeg applies it: each stream's
        // time zero where its first edit (or the MP3 priming) puts it, the
        // samples before it dropped, a delayed stream filled in front; a
        // stream the container says nothing about starts at its own 0.
        const auto place = [](const TStreamTimeline& stream, long double rate, int64_t firstPos, int64_t& start,
                              int64_t& end) {
            if (!stream.Known) {
                start = 0;
                return;
            }
            if (stream.FromFirstSample) {
                start = firstPos;
                return;
            }
            start = std::llround((stream.Start - stream.Delay) * rate);
            if (stream.End >= 0)
                end = std::max<int64_t>(start + 1, std::llround(stream.End * rate));
        };
        if (Video.Grabber)
            place(timeline.Video, Video.Grabber->FRate, Video.Grabber->FFirstPos, Video.Start, Video.End);
        if (Audio.Grabber)
            place(timeline.Audio, AudioFormat->nSamplesPerSec, Audio.Grabber->FFirstPos, Audio.Start, Audio.End);
    } else if (Video.Grabber && Audio.Grabber) {
        const position::TStreamOrigin origin = position::CommonOrigin(
            Video.Grabber->FFirstPos, Video.Grabber->FRate, Audio.Grabber->FFirstPos, AudioFormat->nSamplesPerSec);
        Video.Start = origin.VideoStart;
        Audio.Start = origin.AudioStart;
    } else if (Video.Grabber) {
        Video.Start = Video.Grabber->FFirstPos;
    } else {
        Audio.Start = Audio.Grabber->FFirstPos;
    }
}

int64_t TDSSourceHandle::FrameCount() const
{
    return std::max<int64_t>(0, Video.End - Video.Start);
}

int64_t TDSSourceHandle::SampleCount() const
{
    return std::max<int64_t>(0, Audio.End - Audio.Start);
}

TRX_Result TDSSourceHandle::GetStreamFormat(uint32_t kind, void* format)
{
    if (!format || !(kind & Kinds))
        return E_FAIL;
    if (kind == RX_KIND_VIDEO) {
        auto& video = *static_cast<TRX_VideoFormat*>(format);
        if (video.Size != RX_SIZE_VIDEO_FORMAT)
            return E_FAIL;
        TExtendedPrecision precision;
        video.FrameCount = FrameCount();
        if (Video.Grabber->FExactRate.Denominator != 0) {
            video.Rate = Video.Grabber->FExactRate.Numerator;
            video.Scale = Video.Grabber->FExactRate.Denominator;
        } else {
            video.Rate = static_cast<uint32_t>(static_cast<int64_t>(kRateScale * Video.Grabber->FRate));
            video.Scale = kRateScale;
        }
        video.Width = VideoFormat->biWidth;
        // The picture the reader delivers: bottom-up BGR24 of the stream's
        // size, whatever layout the platform decodes to.
        video.Height = VideoFormat->biHeight < 0 ? -VideoFormat->biHeight : VideoFormat->biHeight;
        video.BitCount = kBitCount;
        return RX_OK;
    }
    if (kind == RX_KIND_AUDIO) {
        auto& audio = *static_cast<TRX_AudioFormat*>(format);
        if (audio.Size != RX_SIZE_AUDIO_FORMAT)
            return E_FAIL;
        audio.SampleCount = SampleCount();
        audio.Rate = AudioFormat->nSamplesPerSec;
        audio.Scale = 1;
        audio.Channels = AudioFormat->nChannels;
        audio.BitsPerSample = AudioFormat->wBitsPerSample;
        audio.BlockAlign = AudioFormat->nBlockAlign;
        return RX_OK;
    }
    return E_FAIL;
}

int64_t TDSSourceHandle::SeekBefore(TStreamCursor& stream, int64_t wanted, int64_t leadLimit, int64_t margin)
{
    TDSGetSample& grabber = *stream.Grabber;
    // When a seek brings nothing but the end, the landing is unknown: the
    // lead grows by at least half a second.
    const int64_t endStep = std::max<int64_t>(1, static_cast<int64_t>(grabber.FRate) / 2);
    int64_t aim = 0;
    int64_t landing = -1;
    for (int attempt = 1;; ++attempt) {
        aim = std::max<int64_t>(0, wanted - stream.Lead);
        grabber.Seek(aim);
        const TSampleData* first = grabber.PeekSampleData();
        if (aim == 0 || position::SeekLandedWell(first, wanted, margin))
            return aim;
        if (attempt == kSeekAttempts) {
            // Still late: once more from as far back as a lead may reach,
            // taking what comes (a lead that large is not kept).
            aim = std::max<int64_t>(0, wanted - leadLimit);
            grabber.Seek(aim);
            return aim;
        }
        // Landed after the wanted position (an MPEG-1 seek on this platform
        // lands up to a second late, on a later key frame: near the end of
        // a program stream every aim of the last second and a half reached
        // the last key frame), or past the end of what the platform
        // delivers: aim earlier, and keep that lead for later seeks.
        stream.Lead = position::GrownLead(stream.Lead, first, aim, endStep, leadLimit, landing);
        landing = first ? first->Position : -1;
    }
}

TRX_Result TDSSourceHandle::ReadPicture(TRX_FrameRequest& request)
{
    if (request.Size > RX_SIZE_FRAME_REQUEST || request.Frame < 0 || request.Frame >= FrameCount() ||
        !request.Buffer || request.Pitch == 0)
        return E_FAIL;
    const int64_t frame = request.Frame + Video.Start;

    std::lock_guard lock(Video.Lock);
    TDSGetSample& grabber = *Video.Grabber;
    if (!Video.Current)
        Video.Current = grabber.GetSampleData();
    const TSampleData* next = grabber.PeekSampleData();

    const int64_t tolerance = std::max(kVideoSeekTolerance, Video.Lead);
    if (position::PictureNeedsSeek(Video.Current.get(), next, frame, Video.SeekTarget, tolerance)) {
        FreeSampleData(Video.Current);
        Video.SeekTarget = frame;
        TExtendedPrecision precision;
        SeekBefore(Video, frame, kMaxLeadSeconds * static_cast<int64_t>(grabber.FRate), kVideoSeekMargin);
    }

    // The picture is the last sample whose Position is at most the frame:
    // the first sample after a seek stands for every frame before it, the
    // last decoded one for every frame after it.
    for (;;) {
        if (!Video.Current) {
            Video.Current = grabber.GetSampleData();
            if (!Video.Current)
                return E_FAIL;
        }
        next = grabber.PeekSampleData();
        if (!next)
            break;
        if (position::PictureStepsPast(*Video.Current, *next, frame)) {
            FreeSampleData(Video.Current);
            continue;
        }
        break;
    }

    const TSampleData& picture = *Video.Current;
    // A sample shorter than its format says is refused rather than read
    // past its end.
    if (picture.ReadOffset < 0 || picture.ReadOffset > picture.DataSize)
        return E_FAIL;
    const bool converted =
        VideoConverter->Convert(picture.Data.get() + picture.ReadOffset, size_t(picture.DataSize - picture.ReadOffset),
                                static_cast<uint8_t*>(request.Buffer), request.Pitch);
    return converted ? RX_OK : E_FAIL;
}

TRX_Result TDSSourceHandle::ReadAudio(TRX_SampleRequest& request)
{
    if (request.Size > RX_SIZE_SAMPLE_REQUEST || !request.Buffer || request.BufferBytes == 0)
        return E_FAIL;
    request.Delivered = 0;
    TDSGetSample& grabber = *Audio.Grabber;
    const int64_t start = request.Start + Audio.Start;
    const int64_t end = Audio.End;  // the end of the stream, in stream positions
    if (request.Start < 0 || start >= end || static_cast<int32_t>(request.Wanted) <= 0)
        return RX_OK;

    std::lock_guard lock(Audio.Lock);
    const uint32_t rate = AudioFormat->nSamplesPerSec;
    const uint32_t blockAlign = AudioFormat->nBlockAlign;
    if (grabber.Parked())
        grabber.Unpark();
    if (!Audio.Current)
        Audio.Current = grabber.GetSampleData();
    const TSampleData* next = grabber.PeekSampleData();

    const int64_t tolerance = std::max<int64_t>(rate / kAudioToleranceDivisor, Audio.Lead);
    if (position::SoundNeedsSeek(Audio.Current.get(), next, start, Audio.SeekTarget, tolerance)) {
        FreeSampleData(Audio.Current);
        Audio.SeekTarget = SeekBefore(Audio, start, kMaxLeadSeconds * rate, rate / kAudioMarginDivisor);
    }

    auto* out = static_cast<uint8_t*>(request.Buffer);
    uint32_t written = 0;
    int64_t p = start;
    while (request.Delivered < request.Wanted && written < request.BufferBytes) {
        if (!Audio.Current) {
            Audio.Current = grabber.GetSampleData();
            if (!Audio.Current)
                break;  // the stream is over
        }
        const TSampleData& current = *Audio.Current;
        int64_t frames;
        const uint8_t* source = nullptr;  // null: silence
        if (current.Position > p) {
            frames = current.Position - p;  // a gap in the stream
        } else if (current.Position + current.Count > p) {
            frames = current.Position + current.Count - p;
            source = current.Data.get() + current.ReadOffset + int64_t(blockAlign) * (p - current.Position);
        } else if (!grabber.PeekSampleData()) {
            frames = end - p;  // the decoded audio ended early: silence up to the end
        } else {
            FreeSampleData(Audio.Current);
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
