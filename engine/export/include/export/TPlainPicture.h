// The picture buffer of plain mode: a bottom-up 24-bit device-independent
// bitmap of the source's size, rows PictureStride(Width) bytes apart, and
// the one way a frame is read into it. The export writes its bytes as a
// sample; the Tarnix Reader Codec turns a reference frame back into the
// same bytes through it.
#pragma once

#include "pluginhost/TRXFile.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tarnix {

class TPlainPicture {
public:
    // A zero-filled buffer for pictures of `video`'s size, so that a frame
    // whose read fails before any read succeeded is black, not made of
    // uninitialised memory. Raises tarnix::Error "Cannot Create AVI File"
    // when the size is negative or does not fit biSizeImage.
    explicit TPlainPicture(const TRX_VideoFormat& video);
    // The same pictures without a buffer of its own, for a caller that reads
    // into buffers of its own with ReadInto (the export's writer thread's).
    struct NoBuffer {};
    TPlainPicture(const TRX_VideoFormat& video, NoBuffer);

    // Reads frame `frame` of `source` into the buffer: the request names
    // the top row (the last in memory) and a pitch of minus the stride. The
    // plug-in's result comes back unchanged; a failed read may leave the
    // buffer as it was or partly written. The padding at the end of each row
    // is 0 afterwards, whatever the plug-in put there: a plug-in may fill the
    // rows up to the stride, and the DirectShow reader copies what the
    // platform's decoder left there (measured: a byte of 42 at the end of
    // the rows of a 321-pixel-wide movie), which would make the bytes of a
    // plain export depend on the decoder's leftovers.
    int32_t Read(TRXFile& source, int64_t frame) { return ReadInto(source, frame, bytes_.data()); }
    // The same into `bytes`, a buffer of Size() bytes (nullptr when Size()
    // is 0).
    int32_t ReadInto(TRXFile& source, int64_t frame, uint8_t* bytes) const;
    // The same through `read`, which makes the plug-in's read of the
    // request (the export's reads through a source thread).
    using ReadFrame = std::function<int32_t(TRX_FrameRequest& request)>;
    int32_t ReadInto(const ReadFrame& read, int64_t frame, uint8_t* bytes) const;

    // The bitmap from its lowest address (the bottom row).
    const uint8_t* Data() const { return bytes_.data(); }
    uint32_t Size() const { return uint32_t(stride_ * height_); }
    int64_t Stride() const { return stride_; }

private:
    int32_t width_;
    int32_t height_;
    int64_t stride_;
    std::vector<uint8_t> bytes_;
};

} // namespace tarnix
