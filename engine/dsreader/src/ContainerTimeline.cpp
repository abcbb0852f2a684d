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

TContainerTimeline ReadIsoTimeline(const TFileReader& read, int soundTrack)
{
    TContainerTimeline result;
    std::vector<uint8_t> moov;
    size_t body = 0;
    if (!ReadMovieBox(read, moov, body))
        return result;
    uint32_t movieTimescale = 0;
    bool haveVideo = false;
    int soundTracksSeen = 0;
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
            } else if (track.audio && soundTracksSeen++ == soundTrack) {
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

// ADTS AAC: a 7-byte header (9 with a CRC) before each frame; 12 bits of
// sync, layer 0; the frame's length (header included) in 13 bits; the
// frame's raw data blocks less one in 2 bits, 1024 samples each.
constexpr size_t kAdtsHeaderBytes = 7;
constexpr int64_t kAacBlockSamples = 1024;
constexpr uint32_t kAdtsSampleRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                            22050, 16000, 12000, 11025, 8000,  7350};
constexpr size_t kAdtsChunkBytes = 1 << 16;

bool IsAdtsHeader(const uint8_t* h)
{
    return h[0] == 0xff && (h[1] & 0xf6) == 0xf0 && ((h[2] >> 2) & 0xf) < 13;
}

// Walks the frames from `at` on, up to the end of the file or to the first
// bytes that are no frame (a tag that a tool appended); unknown when the
// frames change their rate (not one stream).
TContainerTimeline ReadAdtsTimeline(const TFileReader& read, uint64_t at)
{
    TContainerTimeline result;
    std::vector<uint8_t> chunk(kAdtsChunkBytes);
    uint64_t chunkStart = 0;
    size_t chunkBytes = 0;
    uint32_t rate = 0;
    int64_t samples = 0;
    for (;;) {
        if (at < chunkStart || at + kAdtsHeaderBytes > chunkStart + chunkBytes) {
            chunkStart = at;
            chunkBytes = read(at, chunk.data(), chunk.size());
            if (chunkBytes == 0)
                break;  // the end of the file
            if (chunkBytes < kAdtsHeaderBytes)
                break;
        }
        const uint8_t* h = &chunk[size_t(at - chunkStart)];
        if (!IsAdtsHeader(h))
            break;
        const uint32_t frameRate = kAdtsSampleRates[(h[2] >> 2) & 0xf];
        if (rate != 0 && frameRate != rate)
            return {};
        rate = frameRate;
        const size_t frameBytes = size_t(h[3] & 0x3) << 11 | size_t(h[4]) << 3 | h[5] >> 5;
        if (frameBytes < kAdtsHeaderBytes)
            return {};
        samples += ((h[6] & 0x3) + 1) * kAacBlockSamples;
        at += frameBytes;
    }
    if (samples == 0)
        return result;
    result.Audio.Known = true;
    result.Audio.End = static_cast<long double>(samples) / rate;
    return result;
}

// ASF: objects of a 16-byte GUID and a 64-bit size; the header object
// holds the count of its objects after its own 24 bytes and 6 more.
constexpr uint8_t kAsfHeaderGuid[16] = {0x30, 0x26, 0xb2, 0x75, 0x8e, 0x66, 0xcf, 0x11,
                                        0xa6, 0xd9, 0x00, 0xaa, 0x00, 0x62, 0xce, 0x6c};
constexpr uint8_t kAsfStreamPropertiesGuid[16] = {0x91, 0x07, 0xdc, 0xb7, 0xb7, 0xa9, 0xcf, 0x11,
                                                  0x8e, 0xe6, 0x00, 0xc0, 0x0c, 0x20, 0x53, 0x65};
constexpr uint8_t kAsfAudioMediaGuid[16] = {0x40, 0x9e, 0x69, 0xf8, 0x4d, 0x5b, 0xcf, 0x11,
                                            0xa8, 0xfd, 0x00, 0x80, 0x5f, 0x5c, 0x44, 0x2b};
constexpr size_t kAsfObjectHeaderBytes = 24;
constexpr size_t kAsfHeaderObjectBytes = 30;
// In a stream properties object, after its object header: stream type,
// error correction type (GUIDs), time offset (8), the two data lengths (4
// each), flags (2), reserved (4), then the type-specific data: for sound a
// WAVEFORMATEX.
constexpr size_t kAsfWaveFormatOffset = kAsfObjectHeaderBytes + 16 + 16 + 8 + 4 + 4 + 2 + 4;
constexpr size_t kAsfMaxHeaderBytes = 1 << 20;
constexpr uint16_t kWaveFormatWma1 = 0x0160;
constexpr uint16_t kWaveFormatWma2 = 0x0161;
constexpr int64_t kWmaPrimingFrames = 2;

uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint64_t Le64(const uint8_t* p)
{
    return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32;
}

// The samples in one WMA frame, as the decoder sizes them from the rate
// and the version.
int64_t WmaFrameSamples(uint32_t rate, int version)
{
    int bits;
    if (rate <= 16000)
        bits = 9;
    else if (rate <= 22050 || (rate <= 32000 && version == 1))
        bits = 10;
    else
        bits = 11;
    return int64_t(1) << bits;
}

TContainerTimeline ReadAsfTimeline(const TFileReader& read)
{
    TContainerTimeline result;
    uint8_t header[kAsfHeaderObjectBytes];
    if (read(0, header, sizeof header) != sizeof header)
        return result;
    const uint64_t headerBytes = Le64(header + 16);
    if (headerBytes < kAsfHeaderObjectBytes || headerBytes > kAsfMaxHeaderBytes)
        return result;
    std::vector<uint8_t> bytes(static_cast<size_t>(headerBytes));
    if (read(0, bytes.data(), bytes.size()) != bytes.size())
        return result;
    for (size_t at = kAsfHeaderObjectBytes; at + kAsfObjectHeaderBytes <= bytes.size();) {
        const uint64_t objectBytes = Le64(&bytes[at + 16]);
        if (objectBytes < kAsfObjectHeaderBytes || objectBytes > bytes.size() - at)
            break;
        if (std::memcmp(&bytes[at], kAsfStreamPropertiesGuid, 16) == 0 &&
            std::memcmp(&bytes[at + kAsfObjectHeaderBytes], kAsfAudioMediaGuid, 16) == 0 &&
            kAsfWaveFormatOffset + 8 <= objectBytes) {
            const uint8_t* wave = &bytes[at + kAsfWaveFormatOffset];
            const uint16_t tag = Le16(wave);
            const uint32_t rate = Le32(wave + 4);
            // The first sound stream is the file's sound, as for the others.
            if ((tag == kWaveFormatWma1 || tag == kWaveFormatWma2) && rate != 0)
                result.Audio.Priming = static_cast<long double>(
                                           kWmaPrimingFrames * WmaFrameSamples(rate, tag == kWaveFormatWma1 ? 1 : 2)) /
                                       rate;
            return result;
        }
        at += size_t(objectBytes);
    }
    return result;
}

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

TContainerTimeline ReadContainerTimeline(const TFileReader& read, int soundTrack)
{
    uint8_t head[kChunkHeaderBytes];
    if (read(0, head, sizeof head) != sizeof head)
        return {};
    if (IsIsoFile(head))
        return ReadIsoTimeline(read, soundTrack);
    if (std::memcmp(head, kEbmlMagic, sizeof kEbmlMagic) == 0)
        return ReadMatroskaTimeline(read);
    if (std::memcmp(head, kAsfHeaderGuid, sizeof head) == 0)
        return ReadAsfTimeline(read);
    if (IsAdtsHeader(head))
        return ReadAdtsTimeline(read, 0);
    return ReadMp3Timeline(read);
}

} // namespace tarnix
