// What the export puts into the AVI file, as data: the stream headers, the
// two format records and the reference frame. No windows.h; the record
// layouts are the platform's BITMAPINFOHEADER (40 bytes) and WAVEFORMATEX
// (18 bytes), written out byte by byte.
#pragma once

#include "avi/AviFormat.h"
#include "export/ReferenceStream.h"
#include "Tarnix.h"

#include <tarnix/TLittleEndianBytes.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnix {

inline constexpr uint32_t kReferenceBufferSize = 1024;  // dwSuggestedBufferSize of the reference stream
inline constexpr uint32_t kBitmapInfoHeaderBytes = 40;
inline constexpr uint32_t kWaveFormatBytes = 18;
inline constexpr uint16_t kWaveFormatPcm = 1;  // WAVE_FORMAT_PCM
inline constexpr uint16_t kPlanes = 1;
inline constexpr uint16_t kBitsPerPixel = 24;

// Bytes of one sample frame: channels times whole bytes per sample, in 16
// bits (a larger product wraps, as the format's field does).
uint16_t BlockAlign(const TRX_AudioFormat& audio);

// Distance of two rows of a 24-bit picture: Width * 3 rounded up to a
// multiple of 4. 64-bit, so that an absurd width cannot wrap.
int64_t PictureStride(int32_t width);

// The picture's size, stride * Height, in the 32 bits of biSizeImage.
uint32_t PictureBytes32(const TRX_VideoFormat& video);

TAviStreamInfo VideoStreamInfo(const TRX_VideoFormat& video, bool reference);
TAviStreamInfo AudioStreamInfo(const TRX_AudioFormat& audio, uint16_t blockAlign);

std::array<uint8_t, kBitmapInfoHeaderBytes> BitmapInfoHeader(const TRX_VideoFormat& video, uint32_t compression);
std::array<uint8_t, kWaveFormatBytes> WaveFormat(const TRX_AudioFormat& audio, uint16_t blockAlign);

// The bytes of `path` in a reference frame: its ANSI spelling when the
// ANSI code page spells it exactly (every such path gives the bytes it
// always gave), otherwise kReferenceUtf8PathMarker and the path in UTF-8.
// Never a short (8.3) name: such a name is not there where short names are
// off, and it changes when the folder is copied.
std::string ReferencePathBytes(const std::wstring& path);

// One sample of the reference stream: the frame number (signed 64-bit),
// the path's length n (16 bits) and the n bytes of the path
// (ReferencePathBytes), no NUL, all
// little-endian and unaligned; n + 10 bytes. Built once per export; only
// the frame number changes from sample to sample.
class TReferenceFrame {
public:
    static constexpr size_t kHeaderBytes = 10;
    static constexpr size_t kMaxPathBytes = 0xFFFF;

    // The path must fit the 16-bit length (kMaxPathBytes); a longer one
    // fails with "Cannot Create AVI File".
    explicit TReferenceFrame(const std::string& pathBytes);

    void SetFrame(int64_t frame);
    const uint8_t* Data() const { return bytes_.Data(); }
    uint32_t Size() const { return uint32_t(bytes_.Size()); }

private:
    TLittleEndianBytes bytes_;
};

} // namespace tarnix
