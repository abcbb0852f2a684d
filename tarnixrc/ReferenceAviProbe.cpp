#include "ReferenceAviProbe.h"

#include "DecodeFormat.h"

#include "avi/AviFormat.h"
#include "export/ExportFormats.h"

#include <cstring>

namespace tarnix::codec {

namespace {

constexpr uint64_t kRiffHeader = 12;     // "RIFF", size, "AVI "
constexpr uint64_t kChunkHeader = 8;     // id and size
constexpr uint64_t kListTypeBytes = 4;   // the list's type after its header
constexpr uint64_t kStrhHandlerOffset = 4;  // AVIStreamHeader.fccHandler
constexpr uint64_t kStrfCompressionOffset = avi::kBitmapCompressionOffset;
constexpr int kListDepth = 2;  // hdrl, then strl

uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool IsReferenceCode(uint32_t code)
{
    return SameFourCC(code, kReferenceCompression);
}

class TWalk {
public:
    TWalk(const TReadAt& read) : read_(read) {}

    // Reads the 32-bit value at `offset`; false when the file ends first.
    bool Read32(uint64_t offset, uint32_t& value)
    {
        uint8_t bytes[4];
        if (read_(offset, bytes, sizeof bytes) != sizeof bytes)
            return false;
        value = U32(bytes);
        return true;
    }

    // Walks the chunks of [begin, end); for a stream list, looks at its
    // strh and strf. `top`: the file's own level, where the first header
    // list decides.
    TProbeVerdict Chunks(uint64_t begin, uint64_t end, int depth, bool top)
    {
        bool video = false;
        uint64_t p = begin;
        while (end >= p && end - p >= kChunkHeader) {
            if (++chunks_ > kProbeChunkLimit)
                return TProbeVerdict::Undecided;
            uint32_t id = 0, size = 0;
            if (!Read32(p, id) || !Read32(p + 4, size))
                return TProbeVerdict::NotReference;  // the file is shorter than it said
            const uint64_t data = p + kChunkHeader;
            const uint64_t available = end - data;
            const uint64_t inside = size < available ? size : available;  // a chunk cut off by the end
            uint32_t value = 0;
            if (id == avi::kList && inside >= kListTypeBytes && depth > 0 && Read32(data, value) &&
                (value == avi::kListHeader || value == avi::kListStream)) {
                const TProbeVerdict found = Chunks(data + kListTypeBytes, data + inside, depth - 1, false);
                if (found != TProbeVerdict::NotReference || (top && value == avi::kListHeader))
                    return found;
            } else if (id == avi::kStreamHeader && inside >= kStrhHandlerOffset + 4 && Read32(data, value)) {
                video = value == avi::kStreamVideo;
                if (video && Read32(data + kStrhHandlerOffset, value) && IsReferenceCode(value))
                    return TProbeVerdict::Reference;
            } else if (id == avi::kStreamFormat && video && inside >= kStrfCompressionOffset + 4 &&
                       Read32(data + kStrfCompressionOffset, value) && IsReferenceCode(value)) {
                return TProbeVerdict::Reference;
            }
            if (size >= available)
                break;
            p = data + size + (size & 1);  // chunks are padded to even sizes
        }
        return TProbeVerdict::NotReference;
    }

private:
    const TReadAt& read_;
    int chunks_ = 0;
};

} // namespace

TProbeVerdict ProbeReferenceAvi(const TReadAt& read, uint64_t fileSize)
{
    TWalk walk(read);
    uint32_t riff = 0, form = 0;
    if (fileSize < kRiffHeader || !walk.Read32(0, riff) || !walk.Read32(8, form) || riff != avi::kRiff ||
        form != avi::kFormAvi)
        return TProbeVerdict::NotReference;
    // The walk goes to the file's end, not to the end the RIFF header
    // states: a reader that trusts the chunks past a RIFF size that is too
    // small must not find a header list that the probe did not see.
    return walk.Chunks(kRiffHeader, fileSize, kListDepth, true);
}

bool IsReferenceAvi(const uint8_t* data, size_t size)
{
    if (!data)
        return false;
    const TReadAt read = [&](uint64_t offset, void* buffer, size_t bytes) -> size_t {
        if (offset >= size)
            return 0;
        const size_t n = bytes < size - offset ? bytes : size_t(size - offset);
        std::memcpy(buffer, data + offset, n);
        return n;
    };
    return ProbeReferenceAvi(read, size) == TProbeVerdict::Reference;
}

} // namespace tarnix::codec
