// Reading the structure of movie containers: little- and big-endian
// fields, four-character codes, the boxes of ISO media files (MP4,
// QuickTime). Shared by the probes that look into a file beside the
// platform's splitter. Free of windows.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace tarnix {

// Reads up to `bytes` bytes at `offset` into `buffer` and returns how many
// it read (0 past the end or on failure).
using TFileReader = std::function<size_t(uint64_t offset, void* buffer, size_t bytes)>;

namespace container {

constexpr size_t kChunkHeaderBytes = 8;  // RIFF: code, size; ISO: size, type
constexpr size_t kLargeBoxHeaderBytes = 16;  // ISO: size 1, type, 64-bit size

inline uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint32_t Be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline uint64_t Be64(const uint8_t* p)
{
    return uint64_t(Be32(p)) << 32 | Be32(p + 4);
}

inline bool Is(const uint8_t* p, const char* code)
{
    return std::memcmp(p, code, 4) == 0;
}

// ISO boxes inside [begin, end) of `data`; calls `visit(type, body, bodyEnd)`
// for each until it returns true, and returns whether one did.
template <typename Visit>
bool ForEachBox(const std::vector<uint8_t>& data, size_t begin, size_t end, Visit visit)
{
    size_t at = begin;
    while (at + kChunkHeaderBytes <= end) {
        uint64_t size = Be32(&data[at]);
        size_t headerBytes = kChunkHeaderBytes;
        if (size == 1) {
            if (at + kLargeBoxHeaderBytes > end)
                return false;
            size = Be64(&data[at + 8]);
            headerBytes = kLargeBoxHeaderBytes;
        } else if (size == 0) {
            size = end - at;
        }
        if (size < headerBytes || size > end - at)
            return false;
        if (visit(&data[at + 4], at + headerBytes, size_t(at + size)))
            return true;
        at += size_t(size);
    }
    return false;
}

// Matroska (EBML) element IDs, with their length markers.
constexpr uint8_t kEbmlMagic[4] = {0x1a, 0x45, 0xdf, 0xa3};
constexpr uint32_t kMkvSegment = 0x18538067;
constexpr uint32_t kMkvTracks = 0x1654ae6b;
constexpr uint32_t kMkvCluster = 0x1f43b675;
constexpr uint32_t kMkvTrackEntry = 0xae;
constexpr uint32_t kMkvTrackType = 0x83;

// One Matroska (EBML) element header at `at` of `data`: its ID (with its
// length marker) and its data [body, bodyEnd); false when it does not fit
// before `end`. An unknown size reads as everything up to `end`.
bool MkvElementAt(const std::vector<uint8_t>& data, size_t at, size_t end, uint32_t& id, size_t& body, size_t& bodyEnd);

// The Matroska elements inside [begin, end) of `data`; calls
// `visit(id, body, bodyEnd)` for each until it returns true.
template <typename Visit>
void ForEachMkvElement(const std::vector<uint8_t>& data, size_t begin, size_t end, Visit visit)
{
    uint32_t id = 0;
    size_t body = 0, bodyEnd = 0;
    for (size_t at = begin; MkvElementAt(data, at, end, id, body, bodyEnd); at = bodyEnd)
        if (visit(id, body, bodyEnd))
            return;
}

// Whether the first bytes of a file are those of an ISO media file (an
// MP4 or QuickTime movie): its first box is one of the usual top boxes.
bool IsIsoFile(const uint8_t head[kChunkHeaderBytes]);

// The movie box ('moov') of an ISO media file, read whole (at most 64 MiB),
// with the offset of its body (and, where asked, the box's own offset in
// the file); false when the file has none.
bool ReadMovieBox(const TFileReader& read, std::vector<uint8_t>& moov, size_t& body, uint64_t* fileOffset = nullptr);

} // namespace container
} // namespace tarnix
