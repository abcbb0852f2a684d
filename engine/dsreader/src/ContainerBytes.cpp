/*
 * Finds its way through ISO and Matroska files by their length fields. For ISO, the first box's
 * type identifies the file, then a walk through the reader callback hops from header to header
 * until the movie box is loaded whole. Matroska headers are parsed from bytes already in memory.
 */
#include "ContainerBytes.h"

namespace tarnix::container {

namespace {

constexpr uint64_t kMaxMovieBoxBytes = 64ull << 20;
const char* const kIsoTopBoxes[] = {"ftyp", "moov", "mdat", "free", "wide", "skip"};

} // namespace

bool IsIsoFile(const uint8_t head[kChunkHeaderBytes])
{
    for (const char* box : kIsoTopBoxes) {
        if (Is(head + 4, box))
            return true;
    }
    return false;
}

bool ReadMovieBox(const TFileReader& read, std::vector<uint8_t>& moov, size_t& body, uint64_t* fileOffset)
{
    uint64_t at = 0;
    uint8_t header[kLargeBoxHeaderBytes];
    for (;;) {
        if (read(at, header, kChunkHeaderBytes) != kChunkHeaderBytes)
            return false;
        uint64_t size = Be32(header);
        size_t headerBytes = kChunkHeaderBytes;
        if (size == 1) {
            if (read(at + kChunkHeaderBytes, header + kChunkHeaderBytes, 8) != 8)
                return false;
            size = Be64(header + kChunkHeaderBytes);
            headerBytes = kLargeBoxHeaderBytes;
        } else if (size == 0) {
            return false;  // the last box, to the end of the file: not a movie box worth reading
        }
        // Without this, a 64-bit size of 0 would leave `at` in place and loop forever.
        if (size < headerBytes)
            return false;
        if (Is(header + 4, "moov")) {
            if (size > kMaxMovieBoxBytes)
                return false;
            moov.resize(static_cast<size_t>(size));
            body = headerBytes;
            if (fileOffset)
                *fileOffset = at;
            return read(at, moov.data(), moov.size()) == moov.size();
        }
        at += size;
    }
}

// `end` must not exceed data.size(), the only bound checked here.
bool MkvElementAt(const std::vector<uint8_t>& data, size_t at, size_t end, uint32_t& id, size_t& body, size_t& bodyEnd)
{
    if (at >= end)
        return false;
    int idBytes = 1;
    // The first set bit gives the length: 0x1a is 00011010, so four bytes.
    while (idBytes <= 4 && !(data[at] & (0x80 >> (idBytes - 1))))
        ++idBytes;
    if (idBytes > 4 || at + idBytes >= end)
        return false;
    id = 0;
    for (int i = 0; i < idBytes; ++i)
        id = id << 8 | data[at + i];
    size_t p = at + idBytes;
    int sizeBytes = 1;
    while (sizeBytes <= 8 && !(data[p] & (0x80 >> (sizeBytes - 1))))
        ++sizeBytes;
    if (sizeBytes > 8 || p + sizeBytes > end)
        return false;
    // The mask drops the length marker: 0x40 0x02 gives size 2.
    uint64_t size = data[p] & (0xff >> sizeBytes);
    bool unknown = size == (0xffu >> sizeBytes);
    for (int i = 1; i < sizeBytes; ++i) {
        size = size << 8 | data[p + i];
        unknown = unknown && data[p + i] == 0xff;
    }
    body = p + sizeBytes;
    // An overlong size is cut to `end`; comparing with the remainder avoids overflow.
    bodyEnd = unknown || size > end - body ? end : body + size_t(size);
    return true;
}

} // namespace tarnix::container
