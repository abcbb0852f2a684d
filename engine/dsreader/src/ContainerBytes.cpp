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

bool ReadMovieBox(const TFileReader& read, std::vector<uint8_t>& moov, size_t& body)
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
        if (size < headerBytes)
            return false;
        if (Is(header + 4, "moov")) {
            if (size > kMaxMovieBoxBytes)
                return false;
            moov.resize(static_cast<size_t>(size));
            body = headerBytes;
            return read(at, moov.data(), moov.size()) == moov.size();
        }
        at += size;
    }
}

} // namespace tarnix::container
