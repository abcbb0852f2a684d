#include "SampleKind.h"

#include <uuids.h>

namespace tarnix {

namespace {

bool IsVideoInfoFormat(const GUID& formatType) noexcept
{
    return IsEqualGUID(formatType, FORMAT_VideoInfo) || IsEqualGUID(formatType, FORMAT_VideoInfo2);
}

} // namespace

bool ClassifyMediaType(const AM_MEDIA_TYPE& mediaType, TSampleKind& kind) noexcept
{
    if (IsEqualGUID(mediaType.majortype, MEDIATYPE_Video)) {
        if (IsEqualGUID(mediaType.subtype, MEDIASUBTYPE_RGB24)) {
            if (!IsVideoInfoFormat(mediaType.formattype))
                return false;
            kind = skRGB24;
            return true;
        }
        if (IsEqualGUID(mediaType.subtype, MEDIASUBTYPE_RGB32)) {
            if (!IsVideoInfoFormat(mediaType.formattype))
                return false;
            kind = skRGB32;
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
