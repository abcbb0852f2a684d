#include "ContainerFrameRate.h"

#include "CodecAspect.h"
#include "SourcePlausibility.h"

#include <cstring>
#include <numeric>
#include <vector>

namespace tarnix {

namespace {

using namespace container;

// AVI: RIFF 'AVI ' holds LIST 'hdrl', which holds a LIST 'strl' per stream
// with its 'strh' first. The headers lie at the start of the file.
constexpr size_t kAviHeadBytes = 1 << 16;
constexpr size_t kRiffFormOffset = 8;         // 'RIFF', size, then the form type
constexpr size_t kListTypeBytes = 4;
constexpr size_t kStrhTypeOffset = 0;         // fccType: 'vids' for video
constexpr size_t kStrhScaleOffset = 20;       // dwScale, then dwRate
constexpr size_t kStrhRateOffset = 24;
constexpr size_t kStrhMinBytes = 28;
constexpr int kMaxListDepth = 3;

// ISO: the media header's timescale, and the first time-to-sample entry.
constexpr int kMaxBoxDepth = 6;
constexpr size_t kFullBoxHeader = 4;
constexpr size_t kTimescaleOffsetV0 = 12;
constexpr size_t kTimescaleOffsetV1 = 20;
constexpr size_t kHandlerTypeOffset = 8;

constexpr uint64_t kNanosecondsPerTimeUnit = 100;  // DirectShow times count 100 ns
constexpr uint8_t kPackStart[4] = {0x00, 0x00, 0x01, 0xba};
constexpr size_t kProgramStreamScanBytes = 1 << 20;  // the first sequence parameter set lies near the start

// MPEG-1/2 frame_rate_code 1 to 8, as ISO/IEC 13818-2 table 6-4 gives them.
constexpr position::TFrameRate kMpegRates[] = {
    {24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}, {50, 1}, {60000, 1001}, {60, 1},
};

// The RIFF chunks inside [begin, end): visit(code, body, bodyEnd) for each
// until it answers true.
template <typename Visit>
bool ForEachChunk(const std::vector<uint8_t>& data, size_t begin, size_t end, Visit visit)
{
    size_t at = begin;
    while (at + kChunkHeaderBytes <= end) {
        const uint32_t size = Le32(&data[at + 4]);
        const size_t body = at + kChunkHeaderBytes;
        const size_t bodyEnd = size > end - body ? end : body + size;
        if (visit(&data[at], body, bodyEnd))
            return true;
        at = bodyEnd + (size & 1);  // chunks are padded to even sizes
    }
    return false;
}

bool FindVideoStreamHeader(const std::vector<uint8_t>& data, size_t begin, size_t end, int depth,
                           position::TFrameRate& rate)
{
    if (depth > kMaxListDepth)
        return false;
    return ForEachChunk(data, begin, end, [&](const uint8_t* code, size_t body, size_t bodyEnd) {
        if (Is(code, "LIST") && body + kListTypeBytes <= bodyEnd)
            return FindVideoStreamHeader(data, body + kListTypeBytes, bodyEnd, depth + 1, rate);
        if (Is(code, "strh") && body + kStrhMinBytes <= bodyEnd && Is(&data[body + kStrhTypeOffset], "vids")) {
            rate = position::Reduced(Le32(&data[body + kStrhRateOffset]), Le32(&data[body + kStrhScaleOffset]));
            return true;
        }
        return false;
    });
}

position::TFrameRate ReadAvi(const TFileReader& read)
{
    std::vector<uint8_t> head(kAviHeadBytes);
    head.resize(read(0, head.data(), head.size()));
    if (head.size() < kRiffFormOffset + kListTypeBytes || !Is(head.data(), "RIFF") ||
        !Is(&head[kRiffFormOffset], "AVI "))
        return {};
    position::TFrameRate rate;
    FindVideoStreamHeader(head, kRiffFormOffset + kListTypeBytes, head.size(), 0, rate);
    return rate;
}

struct TIsoTrack {
    bool video = false;
    uint32_t timescale = 0;
    uint32_t firstDelta = 0;
};

void ReadIsoTrack(const std::vector<uint8_t>& data, int depth, size_t begin, size_t end, TIsoTrack& track)
{
    if (depth > kMaxBoxDepth)
        return;
    ForEachBox(data, begin, end, [&](const uint8_t* type, size_t body, size_t bodyEnd) {
        if (Is(type, "mdia") || Is(type, "minf") || Is(type, "stbl")) {
            ReadIsoTrack(data, depth + 1, body, bodyEnd, track);
        } else if (Is(type, "mdhd") && body < bodyEnd) {
            const size_t offset = data[body] == 1 ? kTimescaleOffsetV1 : kTimescaleOffsetV0;
            if (body + offset + 4 <= bodyEnd)
                track.timescale = Be32(&data[body + offset]);
        } else if (Is(type, "hdlr") && body + kHandlerTypeOffset + 4 <= bodyEnd) {
            // QuickTime has a second handler in minf, for the data ('alis').
            track.video = track.video || Is(&data[body + kHandlerTypeOffset], "vide");
        } else if (Is(type, "stts") && body + kFullBoxHeader + 12 <= bodyEnd && Be32(&data[body + kFullBoxHeader]) > 0) {
            track.firstDelta = Be32(&data[body + kFullBoxHeader + 8]);
        }
        return false;
    });
}

position::TFrameRate ReadIso(const TFileReader& read)
{
    uint8_t head[kChunkHeaderBytes];
    if (read(0, head, sizeof head) != sizeof head || !IsIsoFile(head))
        return {};
    std::vector<uint8_t> moov;
    size_t body = 0;
    if (!ReadMovieBox(read, moov, body))
        return {};
    position::TFrameRate rate;
    ForEachBox(moov, body, moov.size(), [&](const uint8_t* type, size_t box, size_t boxEnd) {
        if (!Is(type, "trak"))
            return false;
        TIsoTrack track;
        ReadIsoTrack(moov, 1, box, boxEnd, track);
        if (!track.video)
            return false;
        rate = position::Reduced(track.timescale, track.firstDelta);
        return true;
    });
    return rate;
}

} // namespace

position::TFrameRate ReadContainerFrameRate(const TFileReader& read)
{
    if (const position::TFrameRate avi = ReadAvi(read); avi.Denominator != 0)
        return avi;
    if (const position::TFrameRate iso = ReadIso(read); iso.Denominator != 0)
        return iso;
    const TContainerVideo header = ReadContainerVideo(read);
    if (header.Mpeg && header.MpegFrameRateCode >= 1 && header.MpegFrameRateCode <= int(std::size(kMpegRates)))
        return kMpegRates[header.MpegFrameRateCode - 1];
    // H.264 in a program stream (a transport stream as the reader remuxes
    // it): the timing of the first sequence parameter set's VUI.
    if (uint8_t head[4]; read(0, head, sizeof head) == sizeof head && std::memcmp(head, kPackStart, sizeof head) == 0) {
        std::vector<uint8_t> start(kProgramStreamScanBytes);
        start.resize(read(0, start.data(), start.size()));
        if (const position::TFrameRate rate = H264StreamFrameRate(start.data(), start.size()); rate.Denominator != 0)
            return rate;
    }
    // Matroska keeps the duration in whole nanoseconds (30000/1001 fps as
    // 33366667): the rate that rounds to it in 100-ns units.
    if (header.MatroskaFrameDuration > 0)
        return position::ExactFrameRate(
            static_cast<int64_t>((header.MatroskaFrameDuration + kNanosecondsPerTimeUnit / 2) / kNanosecondsPerTimeUnit));
    return {};
}

} // namespace tarnix
