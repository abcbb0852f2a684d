// Media kinds of the grabbing filter: which decoded streams it takes. A
// media type has a kind when its major type, subtype and format type are
// one of the combinations below; every other type has none.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <cstdint>
#include <initializer_list>

namespace tarnix {

enum TSampleKind : uint8_t {
    skRGB24 = 0,  // MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo or FORMAT_VideoInfo2
    skRGB32 = 1,  // MEDIATYPE_Video, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo or FORMAT_VideoInfo2
    skAudio = 2,  // MEDIATYPE_Audio, GUID_NULL or MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx
    // Decoded YUV pictures, each MEDIATYPE_Video with FORMAT_VideoInfo or
    // FORMAT_VideoInfo2: the reader converts them to BGR24 itself.
    skI420 = 3,  // MEDIASUBTYPE_I420: 4:2:0, planes Y, U, V
    skYV12 = 4,  // MEDIASUBTYPE_YV12: 4:2:0, planes Y, V, U
    skNV12 = 5,  // MEDIASUBTYPE_NV12: 4:2:0, plane Y, then U and V interleaved
    skYUY2 = 6,  // MEDIASUBTYPE_YUY2: 4:2:2 packed, Y0 U Y1 V
    skAYUV = 7,  // MEDIASUBTYPE_AYUV: 4:4:4 packed, four bytes a pixel
};

// The highest kind a set can hold: a set is one byte, bit n for kind n.
constexpr unsigned kMaxSampleKind = 7;

// A set of kinds in one byte: bit n stands for kind n.
class TSampleKinds {
public:
    constexpr TSampleKinds() noexcept = default;
    constexpr TSampleKinds(std::initializer_list<TSampleKind> kinds) noexcept
    {
        for (TSampleKind kind : kinds)
            bits_ = static_cast<uint8_t>(bits_ | (1u << kind));
    }
    static constexpr TSampleKinds FromByte(uint8_t bits) noexcept
    {
        TSampleKinds set;
        set.bits_ = bits;
        return set;
    }

    constexpr bool Contains(unsigned kind) const noexcept { return kind <= kMaxSampleKind && (bits_ >> kind) & 1u; }
    constexpr uint8_t Byte() const noexcept { return bits_; }

private:
    uint8_t bits_ = 0;
};

// The video kinds the reader takes, decoded YUV first: the platform's
// splitter decodes to I420 and offers that first, while delivering RGB24
// costs it a colour conversion in plain C (measured: 720x480 MJPEG at about
// 190 frames/s as RGB24, about 900 as I420). RGB stays for decoders that
// give nothing else.
constexpr TSampleKinds kReaderVideoKinds{skI420, skYV12, skNV12, skYUY2, skAYUV, skRGB24, skRGB32};

// Sorts a media type into its kind; false when it has none. Every GUID is
// compared in all its 16 bytes.
bool ClassifyMediaType(const AM_MEDIA_TYPE& mediaType, TSampleKind& kind) noexcept;

// Decoded sound in IEEE floating point: MEDIATYPE_Audio, MEDIASUBTYPE_IEEE_FLOAT,
// FORMAT_WaveFormatEx, with a format block that says so too (a WAVEFORMATEX
// with WAVE_FORMAT_IEEE_FLOAT, or a WAVEFORMATEXTENSIBLE whose SubFormat is
// KSDATAFORMAT_SUBTYPE_IEEE_FLOAT), 32 or 64 bits a sample, a block
// alignment of whole samples and a rate. Not a kind of its own: a filter
// that takes it (TGetSampleFilter::FTakeFloatAudio) serves it as skAudio,
// converted to 16-bit PCM. `bytesPerSample` and `channels` get the format's.
bool IsFloatAudio(const AM_MEDIA_TYPE& mediaType, uint32_t& bytesPerSample, uint32_t& channels) noexcept;

// Whether a kind is a picture kind (every kind but skAudio).
constexpr bool IsVideoKind(TSampleKind kind) noexcept
{
    return kind != skAudio;
}

} // namespace tarnix
