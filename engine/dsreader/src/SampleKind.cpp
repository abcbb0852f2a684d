#include "SampleKind.h"

#include <uuids.h>

namespace tarnix {

namespace {

// MinGW-w64's uuids.h has no I420; the value is the FOURCC-based subtype
// {30323449-0000-0010-8000-00AA00389B71}.
constexpr GUID kMediaSubtypeI420 = {0x30323449, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

bool IsVideoInfoFormat(const GUID& formatType) noexcept
{
    return IsEqualGUID(formatType, FORMAT_VideoInfo) || IsEqualGUID(formatType, FORMAT_VideoInfo2);
}

struct TVideoSubtype {
    const GUID* Subtype;
    TSampleKind Kind;
};
const TVideoSubtype kVideoSubtypes[] = {
    {&MEDIASUBTYPE_RGB24, skRGB24}, {&MEDIASUBTYPE_RGB32, skRGB32}, {&kMediaSubtypeI420, skI420},
    {&MEDIASUBTYPE_YV12, skYV12},   {&MEDIASUBTYPE_NV12, skNV12},   {&MEDIASUBTYPE_YUY2, skYUY2},
    {&MEDIASUBTYPE_AYUV, skAYUV},
};

} // namespace

bool ClassifyMediaType(const AM_MEDIA_TYPE& mediaType, TSampleKind& kind) noexcept
{
    if (IsEqualGUID(mediaType.majortype, MEDIATYPE_Video)) {
        for (const TVideoSubtype& entry : kVideoSubtypes) {
            if (!IsEqualGUID(mediaType.subtype, *entry.Subtype))
                continue;
            if (!IsVideoInfoFormat(mediaType.formattype))
                return false;
            kind = entry.Kind;
            return true;
        }
        return false;
    }
    if (IsEqualGUID(mediaType.majortype, MEDIATYPE_Audio)) {
        if (!IsEqualGUID(mediaType.subtype, GUID_NULL) && !IsEqualGUID(mediaType.subtype, MEDIASUBTYPE_PCM))
            return false;
        if (!IsEqualGUID(mediaType.formattype, FORMAT_WaveFormatEx))
            return false;
        kind = skAudio;
        return true;
    }
    return false;
}

} // namespace tarnix
