#include "JpegVideoProbe.h"

#include "ContainerBytes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace tarnix {

namespace {

using namespace container;

// Codes of JPEG-coded video: AVI compression codes (compared without case)
// and QuickTime/MP4 sample entries (exact).
constexpr const char* kAviJpegCodes[] = {"MJPG", "AVRN", "AVDJ", "DMB1", "JPEG", "IJPG", "LJPG", "MJPA", "MJPB"};
constexpr const char* kIsoJpegEntries[] = {"jpeg", "mjpa", "mjpb", "AVDJ", "dmb1", "mjp2"};
constexpr const char* kMatroskaJpegCodec = "V_MJPEG";

constexpr size_t kRiffHeaderBytes = 12;  // "RIFF", size, form type
constexpr uint32_t kAviStreamTypeOffset = 0;      // strh: fccType
constexpr uint32_t kAviStreamHandlerOffset = 4;   // strh: fccHandler
constexpr uint32_t kBitmapCompressionOffset = 16;  // strf: BITMAPINFOHEADER.biCompression
// Matroska: the codec ID lies in the Tracks element near the start.
constexpr size_t kMatroskaScanBytes = 1 << 20;
constexpr size_t kIsoHandlerTypeOffset = 8;  // hdlr: version/flags, pre_defined, handler_type
constexpr size_t kIsoSampleDescriptionHeader = 8;  // stsd: version/flags, entry count
constexpr int kMaxBoxDepth = 8;
// AVI: the header list is read whole, when it is at most this large.
constexpr uint32_t kMaxHeaderListBytes = 1 << 20;
// MP4 ('mp4v' sample entry): MPEG-4 Systems names the coding in the
// DecoderConfigDescriptor of its 'esds' box; 0x6C is JPEG.
constexpr uint8_t kEsDescriptorTag = 0x03;
constexpr uint8_t kDecoderConfigTag = 0x04;
constexpr uint8_t kObjectTypeJpeg = 0x6c;
constexpr uint8_t kStreamDependenceFlag = 0x80;
constexpr uint8_t kUrlFlag = 0x40;
constexpr uint8_t kOcrStreamFlag = 0x20;
constexpr size_t kVisualSampleEntryBytes = 78;  // the fields of a VisualSampleEntry before its boxes

bool IsAviJpegCode(const uint8_t* p)
{
    for (const char* code : kAviJpegCodes) {
        bool same = true;
        for (int i = 0; i < 4 && same; ++i)
            same = std::toupper(p[i]) == code[i];
        if (same)
            return true;
    }
    return false;
}

// AVI: the first 'vids' stream of hdrl, by its handler code or its format's
// compression code.
bool ProbeAvi(const TFileReader& read, uint64_t fileEnd)
{
    uint8_t header[kChunkHeaderBytes];
    // Find LIST hdrl among the RIFF's chunks (it comes first).
    uint64_t at = kRiffHeaderBytes;
    while (at + kChunkHeaderBytes <= fileEnd) {
        if (read(at, header, sizeof header) != sizeof header)
            return false;
        const uint32_t size = Le32(header + 4);
        if (Is(header, "LIST")) {
            uint8_t type[4];
            if (read(at + kChunkHeaderBytes, type, 4) != 4)
                return false;
            if (Is(type, "hdrl")) {
                if (size > kMaxHeaderListBytes)
                    return false;
                const uint64_t end = std::min<uint64_t>(fileEnd, at + kChunkHeaderBytes + size);
                std::vector<uint8_t> list(static_cast<size_t>(end - at));
                if (read(at, list.data(), list.size()) != list.size())
                    return false;
                // Walk hdrl: every LIST strl holds strh and strf.
                size_t p = kRiffHeaderBytes;
                while (p + kChunkHeaderBytes <= list.size()) {
                    const uint32_t chunk = Le32(&list[p + 4]);
                    if (Is(&list[p], "LIST") && p + kRiffHeaderBytes <= list.size() && Is(&list[p + 8], "strl")) {
                        const size_t strlEnd = std::min(list.size(), p + kChunkHeaderBytes + chunk);
                        size_t q = p + kRiffHeaderBytes;
                        bool video = false;
                        while (q + kChunkHeaderBytes <= strlEnd) {
                            const uint32_t inner = Le32(&list[q + 4]);
                            const uint8_t* body = &list[q + kChunkHeaderBytes];
                            const size_t bodyBytes = std::min<size_t>(inner, strlEnd - q - kChunkHeaderBytes);
                            if (Is(&list[q], "strh") && bodyBytes >= kAviStreamHandlerOffset + 4) {
                                video = Is(body + kAviStreamTypeOffset, "vids");
                                if (video && IsAviJpegCode(body + kAviStreamHandlerOffset))
                                    return true;
                            } else if (Is(&list[q], "strf") && video &&
                                       bodyBytes >= kBitmapCompressionOffset + 4) {
                                return IsAviJpegCode(body + kBitmapCompressionOffset);
                            }
                            q += kChunkHeaderBytes + inner + (inner & 1);
                        }
                        if (video)
                            return false;  // the first video stream decides
                    }
                    p += kChunkHeaderBytes + chunk + (chunk & 1);
                }
                return false;
            }
        }
        at += kChunkHeaderBytes + uint64_t(size) + (size & 1);
    }
    return false;
}

// One MPEG-4 descriptor length (1 to 4 bytes of 7 bits); false past `end`.
bool DescriptorLength(const std::vector<uint8_t>& data, size_t& at, size_t end, size_t& length)
{
    length = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= end)
            return false;
        const uint8_t b = data[at++];
        length = length << 7 | (b & 0x7f);
        if (!(b & 0x80))
            return true;
    }
    return true;
}

// An 'esds' box body (after version and flags): whether its decoder
// configuration names JPEG.
bool EsdsIsJpeg(const std::vector<uint8_t>& data, size_t at, size_t end)
{
    size_t length;
    if (at >= end || data[at++] != kEsDescriptorTag || !DescriptorLength(data, at, end, length) || at + 3 > end)
        return false;
    const uint8_t flags = data[at + 2];
    at += 3;  // ES_ID, flags
    if (flags & kStreamDependenceFlag)
        at += 2;
    if (flags & kUrlFlag) {
        if (at >= end)
            return false;
        at += 1 + data[at];
    }
    if (flags & kOcrStreamFlag)
        at += 2;
    if (at >= end || data[at++] != kDecoderConfigTag || !DescriptorLength(data, at, end, length) || at >= end)
        return false;
    return data[at] == kObjectTypeJpeg;
}

bool SampleEntryIsJpeg(const std::vector<uint8_t>& data, size_t entry, size_t end)
{
    const uint8_t* type = &data[entry + 4];
    for (const char* code : kIsoJpegEntries) {
        if (Is(type, code))
            return true;
    }
    if (!Is(type, "mp4v") || entry + kChunkHeaderBytes + kVisualSampleEntryBytes > end)
        return false;
    const size_t entryEnd = std::min<size_t>(end, entry + Be32(&data[entry]));
    return ForEachBox(data, entry + kChunkHeaderBytes + kVisualSampleEntryBytes, entryEnd,
                      [&](const uint8_t* box, size_t body, size_t bodyEnd) {
                          return Is(box, "esds") && EsdsIsJpeg(data, body + 4, bodyEnd);
                      });
}

// The video track's first sample entry inside a movie box.
bool MovieHasJpegVideo(const std::vector<uint8_t>& moov, int depth, size_t begin, size_t end, bool& video)
{
    if (depth > kMaxBoxDepth)
        return false;
    bool found = false;
    ForEachBox(moov, begin, end, [&](const uint8_t* type, size_t body, size_t bodyEnd) {
        if (Is(type, "trak")) {
            bool trackVideo = false;
            found = MovieHasJpegVideo(moov, depth + 1, body, bodyEnd, trackVideo);
            return found || trackVideo;  // the first video track decides
        }
        if (Is(type, "mdia") || Is(type, "minf") || Is(type, "stbl")) {
            found = MovieHasJpegVideo(moov, depth + 1, body, bodyEnd, video);
            return found || video;
        }
        // QuickTime also has a data handler ('dhlr', e.g. 'alis') inside
        // minf: only the media handler's 'vide' marks the track.
        if (Is(type, "hdlr") && body + kIsoHandlerTypeOffset + 4 <= bodyEnd) {
            video = video || Is(&moov[body + kIsoHandlerTypeOffset], "vide");
            return false;
        }
        if (Is(type, "stsd") && video && body + kIsoSampleDescriptionHeader + kChunkHeaderBytes <= bodyEnd) {
            found = SampleEntryIsJpeg(moov, body + kIsoSampleDescriptionHeader, bodyEnd);
            return true;
        }
        return false;
    });
    return found;
}

bool ProbeIso(const TFileReader& read)
{
    std::vector<uint8_t> moov;
    size_t body = 0;
    if (!ReadMovieBox(read, moov, body))
        return false;
    bool video = false;
    return MovieHasJpegVideo(moov, 0, body, moov.size(), video);
}

bool ProbeMatroska(const TFileReader& read)
{
    std::vector<uint8_t> head(kMatroskaScanBytes);
    head.resize(read(0, head.data(), head.size()));
    const size_t length = std::strlen(kMatroskaJpegCodec);
    return std::search(head.begin(), head.end(), kMatroskaJpegCodec, kMatroskaJpegCodec + length) != head.end();
}

} // namespace

bool IsJpegCodedVideo(const TFileReader& read)
{
    uint8_t head[kRiffHeaderBytes];
    if (read(0, head, sizeof head) != sizeof head)
        return false;
    if (Is(head, "RIFF") && Is(head + 8, "AVI "))
        return ProbeAvi(read, kChunkHeaderBytes + uint64_t(Le32(head + 4)));
    if (head[0] == 0x1a && head[1] == 0x45 && head[2] == 0xdf && head[3] == 0xa3)
        return ProbeMatroska(read);
    if (IsIsoFile(head))
        return ProbeIso(read);
    return false;
}

} // namespace tarnix
