#include "ReferenceAviProbe.h"

#include "DecodeFormat.h"

#include "avi/AviFormat.h"
#include "export/ExportFormats.h"

namespace tarnix::codec {

namespace {

constexpr size_t kChunkHeader = 8;       // id and size
constexpr size_t kListTypeBytes = 4;     // the list's type after its header
constexpr size_t kStrhHandlerOffset = 4;  // AVIStreamHeader.fccHandler
constexpr size_t kStrfCompressionOffset = avi::kBitmapCompressionOffset;

uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool IsReferenceCode(uint32_t code)
{
    return SameFourCC(code, kReferenceCompression);
}

// Walks the chunks of [begin, end); for a stream list, looks at its strh
// and strf. Lists nest at most `depth` deep.
bool ScanChunks(const uint8_t* begin, const uint8_t* end, int depth)
{
    bool video = false;
    const uint8_t* p = begin;
    while (size_t(end - p) >= kChunkHeader) {
        const uint32_t id = U32(p);
        const uint32_t size = U32(p + 4);
        const uint8_t* data = p + kChunkHeader;
        const size_t available = size_t(end - data);
        const size_t inside = size < available ? size : available;  // a chunk cut off by the probe's end
        if (id == avi::kList && inside >= kListTypeBytes && depth > 0) {
            const uint32_t type = U32(data);
            if ((type == avi::kListHeader || type == avi::kListStream) &&
                ScanChunks(data + kListTypeBytes, data + inside, depth - 1))
                return true;
        } else if (id == avi::kStreamHeader && inside >= kStrhHandlerOffset + 4) {
            video = U32(data) == avi::kStreamVideo;
            if (video && IsReferenceCode(U32(data + kStrhHandlerOffset)))
                return true;
        } else if (id == avi::kStreamFormat && video && inside >= kStrfCompressionOffset + 4) {
            if (IsReferenceCode(U32(data + kStrfCompressionOffset)))
                return true;
        }
        if (size >= available)
            break;
        p = data + size + (size & 1);  // chunks are padded to even sizes
    }
    return false;
}

} // namespace

bool IsReferenceAvi(const uint8_t* data, size_t size)
{
    constexpr size_t kRiffHeader = 12;
    if (!data || size < kRiffHeader || U32(data) != avi::kRiff || U32(data + 8) != avi::kFormAvi)
        return false;
    constexpr int kListDepth = 2;  // hdrl, then strl
    return ScanChunks(data + kRiffHeader, data + size, kListDepth);
}

} // namespace tarnix::codec
