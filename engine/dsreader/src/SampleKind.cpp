#include "SampleKind.h"

#include <mmreg.h>
#include <uuids.h>

#include <cstring>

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

// WAVEFORMATEXTENSIBLE: the WAVEFORMATEX, then 22 bytes, the last 16 the
// SubFormat.
constexpr size_t kWaveFormatExBytes = 18;
constexpr size_t kExtensibleBytes = 40;
constexpr size_t kSubFormatOffset = 24;
constexpr WORD kFloatBits = 32;
constexpr WORD kDoubleBits = 64;
// {00000003-0000-0010-8000-00AA00389B71}, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT.
constexpr GUID kSubFormatFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

} // namespace

bool IsFloatAudio(const AM_MEDIA_TYPE& mediaType, uint32_t& bytesPerSample, uint32_t& channels) noexcept
{
    if (!IsEqualGUID(mediaType.majortype, MEDIATYPE_Audio) || !IsEqualGUID(mediaType.subtype, MEDIASUBTYPE_IEEE_FLOAT) ||
        !IsEqualGUID(mediaType.formattype, FORMAT_WaveFormatEx) || !mediaType.pbFormat ||
        mediaType.cbFormat < kWaveFormatExBytes)
        return false;
    WAVEFORMATEX wave;
    std::memcpy(&wave, mediaType.pbFormat, kWaveFormatExBytes);
    if (wave.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        if (mediaType.cbFormat < kExtensibleBytes)
            return false;
        GUID subFormat;
        std::memcpy(&subFormat, mediaType.pbFormat + kSubFormatOffset, sizeof subFormat);
        if (!IsEqualGUID(subFormat, kSubFormatFloat))
            return false;
    } else if (wave.wFormatTag != WAVE_FORMAT_IEEE_FLOAT) {
        return false;
    }
    if ((wave.wBitsPerSample != kFloatBits && wave.wBitsPerSample != kDoubleBits) || wave.nChannels == 0 ||
        wave.nSamplesPerSec == 0 || wave.nBlockAlign != wave.nChannels * (wave.wBitsPerSample / 8))
        return false;
    bytesPerSample = wave.wBitsPerSample / 8u;
    channels = wave.nChannels;
    return true;
}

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
