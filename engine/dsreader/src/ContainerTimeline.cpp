#include "ContainerTimeline.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tarnix {

namespace {

using namespace container;

constexpr int kMaxBoxDepth = 8;
constexpr size_t kFullBoxHeader = 4;          // version and flags
constexpr size_t kTimescaleOffsetV0 = 12;     // mvhd/mdhd version 0: after the creation and modification times
constexpr size_t kTimescaleOffsetV1 = 20;     // version 1: 64-bit times
constexpr size_t kHandlerTypeOffset = 8;      // hdlr: version/flags, pre_defined, handler_type
constexpr size_t kEditEntryBytesV0 = 12;      // segment duration, media time, rate
constexpr size_t kEditEntryBytesV1 = 20;
constexpr int64_t kEmptyEdit = -1;            // media time of an edit that shows nothing

// MP3 (MPEG-1/2/2.5 layer III) with a Xing/Info header and a LAME tag.
constexpr size_t kId3HeaderBytes = 10;
constexpr uint8_t kId3FooterFlag = 0x10;
constexpr size_t kMp3HeaderBytes = 4;
constexpr uint32_t kXingFramesFlag = 0x1;
constexpr uint32_t kXingBytesFlag = 0x2;
constexpr uint32_t kXingTocFlag = 0x4;
constexpr uint32_t kXingQualityFlag = 0x8;
constexpr size_t kXingTocBytes = 100;
constexpr size_t kLameDelayOffset = 21;       // from "LAME": 12 bits delay, 12 bits padding
constexpr int64_t kMp3DecoderDelay = 529;     // what the decoder adds to the encoder's delay
constexpr size_t kMp3ScanBytes = 4096;
constexpr uint32_t kMp3SampleRates[3] = {44100, 48000, 32000};

struct TTrack {
    bool video = false, audio = false;
    uint32_t mediaTimescale = 0;
    uint64_t mediaDuration = 0;          // mdhd: the sum of the sample durations
    uint64_t sampleCount = 0;            // stts: the number of samples
    uint32_t firstSampleDuration = 0;    // stts: the first sample's duration
    int64_t firstCompositionOffset = 0;  // ctts: the first sample's, 0 without one
    std::vector<std::pair<uint64_t, int64_t>> edits;  // segment duration (movie timescale), media time
};

uint32_t TimescaleOf(const std::vector<uint8_t>& data, size_t body, size_t end)
{
    if (body >= end)
        return 0;
    const size_t offset = data[body] == 1 ? kTimescaleOffsetV1 : kTimescaleOffsetV0;
    return body + offset + 4 <= end ? Be32(&data[body + offset]) : 0;
}

// mdhd: the duration follows the timescale (32 bits, 64 in version 1).
uint64_t MediaDurationOf(const std::vector<uint8_t>& data, size_t body, size_t end)
{
    if (body >= end)
        return 0;
    const bool v1 = data[body] == 1;
    const size_t offset = (v1 ? kTimescaleOffsetV1 : kTimescaleOffsetV0) + 4;
    if (body + offset + (v1 ? 8 : 4) > end)
        return 0;
    return v1 ? Be64(&data[body + offset]) : Be32(&data[body + offset]);
}

void ReadEdits(const std::vector<uint8_t>& data, size_t body, size_t end, TTrack& track)
{
    if (body + kFullBoxHeader + 4 > end)
        return;
    const bool v1 = data[body] == 1;
    const uint32_t count = Be32(&data[body + kFullBoxHeader]);
    size_t at = body + kFullBoxHeader + 4;
    const size_t entryBytes = v1 ? kEditEntryBytesV1 : kEditEntryBytesV0;
    for (uint32_t i = 0; i < count && at + entryBytes <= end; ++i, at += entryBytes) {
        if (v1)
            track.edits.emplace_back(Be64(&data[at]), static_cast<int64_t>(Be64(&data[at + 8])));
        else
            track.edits.emplace_back(Be32(&data[at]), static_cast<int32_t>(Be32(&data[at + 4])));
    }
}

void ReadTrack(const std::vector<uint8_t>& data, int depth, size_t begin, size_t end, TTrack& track)
{
    if (depth > kMaxBoxDepth)
        return;
    ForEachBox(data, begin, end, [&](const uint8_t* type, size_t body, size_t bodyEnd) {
        if (Is(type, "edts") || Is(type, "mdia") || Is(type, "minf") || Is(type, "stbl"))
            ReadTrack(data, depth + 1, body, bodyEnd, track);
        else if (Is(type, "stts") && body + kFullBoxHeader + 4 <= bodyEnd) {
            const uint32_t entries = Be32(&data[body + kFullBoxHeader]);
            size_t at = body + kFullBoxHeader + 4;
            for (uint32_t i = 0; i < entries && at + 8 <= bodyEnd; ++i, at += 8) {
                track.sampleCount += Be32(&data[at]);
                if (i == 0)
                    track.firstSampleDuration = Be32(&data[at + 4]);
            }
        } else if (Is(type, "ctts") && body + kFullBoxHeader + 12 <= bodyEnd && Be32(&data[body + kFullBoxHeader]) > 0)
            track.firstCompositionOffset = static_cast<int32_t>(Be32(&data[body + kFullBoxHeader + 8]));
        else if (Is(type, "elst"))
            ReadEdits(data, body, bodyEnd, track);
        else if (Is(type, "mdhd")) {
            track.mediaTimescale = TimescaleOf(data, body, bodyEnd);
            track.mediaDuration = MediaDurationOf(data, body, bodyEnd);
        }
        else if (Is(type, "hdlr") && body + kHandlerTypeOffset + 4 <= bodyEnd) {
            track.video = track.video || Is(&data[body + kHandlerTypeOffset], "vide");
            track.audio = track.audio || Is(&data[body + kHandlerTypeOffset], "soun");
        }
        return false;
    });
}

// The first non-empty edit decides where the track starts and how long it
// is shown; the empty edits before it delay it (as ffmpeg reads them).
TStreamTimeline TimelineOf(const TTrack& track, uint32_t movieTimescale)
{
    TStreamTimeline timeline;
    if (track.edits.empty() || track.mediaTimescale == 0 || movieTimescale == 0)
        return timeline;
    for (const auto& [duration, mediaTime] : track.edits) {
        if (mediaTime == kEmptyEdit) {
            timeline.Delay += static_cast<long double>(duration) / movieTimescale;
            continue;
        }
        if (mediaTime < 0)
            return {};
        timeline.Known = true;
        timeline.Start = static_cast<long double>(mediaTime) / track.mediaTimescale;
        // Sound: every packet decodes whole (an AAC packet gives 1024
        // samples, the last one too, whatever its table duration says; ffmpeg
        // keeps them all). Pictures: the table's duration, shifted by the
        // composition delay.
        const uint64_t mediaEnd = track.audio && track.firstSampleDuration > 0
                                      ? track.sampleCount * track.firstSampleDuration
                                      : track.mediaDuration;
        if (mediaEnd > 0)
            timeline.End = static_cast<long double>(static_cast<int64_t>(mediaEnd) + track.firstCompositionOffset) /
                           track.mediaTimescale;
        return timeline;
    }
    return {};
}

TContainerTimeline ReadIsoTimeline(const TFileReader& read)
{
    TContainerTimeline result;
    std::vector<uint8_t> moov;
    size_t body = 0;
    if (!ReadMovieBox(read, moov, body))
        return result;
    uint32_t movieTimescale = 0;
    bool haveVideo = false, haveAudio = false;
    ForEachBox(moov, body, moov.size(), [&](const uint8_t* type, size_t box, size_t boxEnd) {
        if (Is(type, "mvhd")) {
            movieTimescale = TimescaleOf(moov, box, boxEnd);
        } else if (Is(type, "trak")) {
            TTrack track;
            ReadTrack(moov, 1, box, boxEnd, track);
            // mvhd comes first in every movie box ffmpeg and others write.
            if (track.video && !haveVideo) {
                haveVideo = true;
                result.Video = TimelineOf(track, movieTimescale);
            } else if (track.audio && !haveAudio) {
                haveAudio = true;
                result.Audio = TimelineOf(track, movieTimescale);
            }
        }
        return false;
    });
    return result;
}

// The samples in one MP3 frame and its sample rate, from its header.
bool Mp3FrameFormat(const uint8_t* h, uint32_t& samples, uint32_t& rate, size_t& sideInfo)
{
    if (h[0] != 0xff || (h[1] & 0xe0) != 0xe0)
        return false;
    const int version = (h[1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (h[1] >> 1) & 3;    // 1: layer III
    const int rateIndex = (h[2] >> 2) & 3;
    if (version == 1 || layer != 1 || rateIndex == 3)
        return false;
    const bool mono = ((h[3] >> 6) & 3) == 3;
    rate = kMp3SampleRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    samples = version == 3 ? 1152 : 576;
    sideInfo = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    return true;
}

TContainerTimeline ReadMp3Timeline(const TFileReader& read)
{
    TContainerTimeline result;
    uint8_t id3[kId3HeaderBytes];
    if (read(0, id3, sizeof id3) != sizeof id3)
        return result;
    uint64_t at = 0;
    if (Is(id3, "ID3\0") || (id3[0] == 'I' && id3[1] == 'D' && id3[2] == '3')) {
        const uint32_t size = uint32_t(id3[6] & 0x7f) << 21 | uint32_t(id3[7] & 0x7f) << 14 |
                              uint32_t(id3[8] & 0x7f) << 7 | uint32_t(id3[9] & 0x7f);
        at = kId3HeaderBytes + size + ((id3[5] & kId3FooterFlag) ? kId3HeaderBytes : 0);
    }
    std::vector<uint8_t> frame(kMp3ScanBytes);
    frame.resize(read(at, frame.data(), frame.size()));
    uint32_t samplesPerFrame = 0, rate = 0;
    size_t sideInfo = 0;
    if (frame.size() < kMp3HeaderBytes || !Mp3FrameFormat(frame.data(), samplesPerFrame, rate, sideInfo))
        return result;
    size_t xing = kMp3HeaderBytes + sideInfo;
    if (xing + 8 > frame.size() || !(Is(&frame[xing], "Xing") || Is(&frame[xing], "Info")))
        return result;
    const uint32_t flags = Be32(&frame[xing + 4]);
    size_t p = xing + 8;
    uint32_t frames = 0;
    if (flags & kXingFramesFlag) {
        if (p + 4 > frame.size())
            return result;
        frames = Be32(&frame[p]);
        p += 4;
    }
    p += (flags & kXingBytesFlag ? 4 : 0) + (flags & kXingTocFlag ? kXingTocBytes : 0) +
         (flags & kXingQualityFlag ? 4 : 0);
    // LAME writes its tag as "LAME", ffmpeg's own muxer as "Lavc"/"Lavf";
    // the delay and padding sit at the same place.
    if (!(flags & kXingFramesFlag) || p + kLameDelayOffset + 3 > frame.size() ||
        !(Is(&frame[p], "LAME") || Is(&frame[p], "Lavc") || Is(&frame[p], "Lavf")))
        return result;
    const uint8_t* d = &frame[p + kLameDelayOffset];
    const int64_t delay = int64_t(d[0]) << 4 | d[1] >> 4;
    const int64_t padding = int64_t(d[1] & 0x0f) << 8 | d[2];
    // The Info frame's count leaves the Info frame out; the platform's
    // splitter does not deliver it either.
    const int64_t priming = delay + kMp3DecoderDelay;
    const int64_t length = int64_t(frames) * samplesPerFrame - priming - std::max<int64_t>(0, padding - kMp3DecoderDelay);
    const int64_t start = priming;
    if (length <= 0)
        return result;
    result.Audio.Known = true;
    result.Audio.Start = static_cast<long double>(start) / rate;
    result.Audio.End = static_cast<long double>(start + length) / rate;
    return result;
}

constexpr uint8_t kEbmlMagic[4] = {0x1a, 0x45, 0xdf, 0xa3};
constexpr size_t kMatroskaScanBytes = 1 << 20;  // the Tracks element lies near the start
constexpr const char* kMatroskaVorbis = "A_VORBIS";

TContainerTimeline ReadMatroskaTimeline(const TFileReader& read)
{
    TContainerTimeline result;
    std::vector<uint8_t> head(kMatroskaScanBytes);
    head.resize(read(0, head.data(), head.size()));
    const char* codec = kMatroskaVorbis;
    if (std::search(head.begin(), head.end(), codec, codec + std::strlen(codec)) == head.end())
        return result;
    result.Audio.Known = true;
    result.Audio.FromFirstSample = true;
    result.Video.Known = true;
    return result;
}

} // namespace

TContainerTimeline ReadContainerTimeline(const TFileReader& read)
{
    uint8_t head[kChunkHeaderBytes];
    if (read(0, head, sizeof head) != sizeof head)
        return {};
    if (IsIsoFile(head))
        return ReadIsoTimeline(read);
    if (std::memcmp(head, kEbmlMagic, sizeof kEbmlMagic) == 0)
        return ReadMatroskaTimeline(read);
    return ReadMp3Timeline(read);
}

} // namespace tarnix
