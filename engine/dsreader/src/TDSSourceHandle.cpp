#include "TDSSourceHandle.h"

#include "ContainerTimeline.h"
#include "ETempError.h"
#include "FileProbe.h"
#include <tarnix/FloatingPoint.h>
#include "SamplePosition.h"
#include "SourcePlausibility.h"

#include <algorithm>
#include <cmath>

namespace tarnix {

namespace {

uint64_t FileBytes(const std::wstring& fileName)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(fileName.c_str(), GetFileExInfoStandard, &data) != TRUE)
        return ~uint64_t(0);  // unknown: no size rule applies
    return uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

} // namespace

TDSSourceHandle::TDSSourceHandle(const std::wstring& originalName, int videoDecoderChoice, int audioDecoderChoice,
                                 const TGrabberFactory& makeGrabber, int soundTrack)
    : Source(originalName, soundTrack)
{
    // A remuxed transport stream carries the chosen sound track alone.
    const int platformTrack = Source.Remuxed() ? 0 : soundTrack;
    const std::wstring& fileName = Source.Path();
    // A header that cannot describe the file is refused before the
    // platform reads it (a damaged header can stop the platform's parser).
    if (const std::wstring why = ImplausibleHeader(ProbeFile(fileName, ReadContainerVideo, TContainerVideo{}),
                                                   FileBytes(fileName));
        !why.empty())
        throw EImplausibleSource(why);
    if (Video.Open(makeGrabber, fileName, videoDecoderChoice, Source.SeekPoints()))
        Kinds |= RX_KIND_VIDEO;
    // Each stream has a graph of its own, and the platform's decoding
    // splitter decodes every stream of the file, throwing away what is not
    // connected: left running, the audio graph decoded the whole video of an
    // MPEG-1 file once more while only pictures were read (measured: half as
    // much processor time again). Parked near its end it decodes (almost)
    // nothing until the first sound read takes it back to the start.
    const TAfterOpen afterOpen = Video.Opened() ? TAfterOpen::Parked : TAfterOpen::AtStart;
    if (Audio.Open(makeGrabber, fileName, audioDecoderChoice, afterOpen, platformTrack)) {
        Kinds |= RX_KIND_AUDIO;
        SoundTracks = Source.Remuxed() ? Source.SoundTracks() : Audio.Grabber->FSoundTracks;
    }
    if (Kinds == 0)
        throw ETempError(kMsgNoStreams);
    SetTimeOrigin(fileName, platformTrack);
    // What the platform reports must fit the file.
    std::wstring why;
    if (Video.Opened())
        why = ImplausiblePicture(Video.Format->biWidth, Video.Format->biHeight);
    if (why.empty())
        why = ImplausibleLength(Video.Opened() ? Video.Count() : 0, Audio.Opened() ? Audio.Count() : 0,
                                Audio.Opened() ? Audio.Format->nSamplesPerSec : 0, FileBytes(fileName));
    if (!why.empty())
        throw EImplausibleSource(why);
}

TDSSourceHandle::~TDSSourceHandle()
{
    Video.Close();
    Audio.Close();
}

void TDSSourceHandle::SetTimeOrigin(const std::wstring& fileName, int soundTrack)
{
    TExtendedPrecision precision;
    const TContainerTimeline timeline = ProbeFile(
        fileName, [&](const TFileReader& read) { return ReadContainerTimeline(read, soundTrack); },
        TContainerTimeline{});
    if (Video.Opened())
        Video.End = Video.Grabber->FLength;
    if (Audio.Opened())
        Audio.End = Audio.Grabber->FLength;
    // Sound that begins with priming starts where the priming ends.
    int64_t audioFirst = Audio.Opened() ? Audio.Grabber->FFirstPos : 0;
    if (Audio.Opened() && timeline.Audio.Priming > 0) {
        Audio.SoundFrom = std::llround(timeline.Audio.Priming * Audio.Format->nSamplesPerSec);
        audioFirst = std::max(audioFirst, Audio.SoundFrom);
    }
    const bool known = (Video.Opened() && timeline.Video.Known) || (Audio.Opened() && timeline.Audio.Known);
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
        if (Video.Opened())
            place(timeline.Video, Video.Grabber->FRate, Video.Grabber->FFirstPos, Video.Start, Video.End);
        if (Audio.Opened())
            place(timeline.Audio, Audio.Format->nSamplesPerSec, audioFirst, Audio.Start, Audio.End);
    } else if (Video.Opened() && Audio.Opened()) {
        const position::TStreamOrigin origin =
            position::CommonOrigin(Video.Grabber->FFirstPos, Video.Grabber->FFirstTime, Video.Grabber->FRate, audioFirst,
                                   Audio.Format->nSamplesPerSec);
        Video.Start = origin.VideoStart;
        Audio.Start = origin.AudioStart;
    } else if (Video.Opened()) {
        Video.Start = Video.Grabber->FFirstPos;
    } else {
        Audio.Start = audioFirst;
    }
}

TRX_Result TDSSourceHandle::GetStreamFormat(uint32_t kind, void* format)
{
    if (!format || !(kind & Kinds))
        return E_FAIL;
    if (kind == RX_KIND_VIDEO)
        return Video.Describe(*static_cast<TRX_VideoFormat*>(format));
    if (kind == RX_KIND_AUDIO)
        return Audio.Describe(*static_cast<TRX_AudioFormat*>(format));
    return E_FAIL;
}

} // namespace tarnix
