// Sound decoded as IEEE floating-point samples, made into the 16-bit PCM
// that the reader serves, as ffmpeg makes it (`-c:a pcm_s16le` of a decoder
// that gives float): each sample times 32768, rounded to the nearest whole
// number with an exact half going to the even one, then clipped to
// -32768..32767. Nothing random is added, so one decoding gives the same
// bytes every time; the platform's own reduction to 16 bits (GStreamer's
// audioconvert) adds dither noise instead: two reads of one AAC file
// differed in up to 46 % of the samples, by up to 37 levels (measured).
//
// Free of windows.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnix {

class TFloatToPcm {
public:
    static constexpr uint32_t kTargetBytesPerSample = 2;  // 16-bit PCM

    // Samples of `bytesPerSample` bytes (4: 32-bit float, 8: 64-bit float),
    // `channels` to a sample frame, little-endian. Valid() says whether
    // that is a float format this class converts.
    TFloatToPcm(uint32_t bytesPerSample, uint32_t channels) noexcept;

    bool Valid() const noexcept;
    uint32_t SourceBlockAlign() const noexcept { return bytesPerSample_ * channels_; }
    uint32_t TargetBlockAlign() const noexcept { return kTargetBytesPerSample * channels_; }
    // The 16-bit bytes that the whole sample frames of `sourceBytes` bytes
    // of float become; a partial frame at the end is dropped.
    size_t TargetBytes(size_t sourceBytes) const noexcept;
    // Converts the whole sample frames of `source` into `target`, which
    // holds TargetBytes(sourceBytes); returns the bytes written.
    size_t Convert(const uint8_t* source, size_t sourceBytes, uint8_t* target) const noexcept;

    // One sample: NaN gives 0 (silence, not a full-scale click).
    static int16_t ToInt16(double sample) noexcept;

private:
    uint32_t bytesPerSample_;
    uint32_t channels_;
};

} // namespace tarnix
