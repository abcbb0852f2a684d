#include "TPlainPicture.h"

#include "ExportFormats.h"
#include "ExportMessages.h"

#include <tarnix/Error.h>

#include <cstring>
#include <new>

namespace tarnix {

namespace {

// The largest picture: its size must fit biSizeImage and a buffer of a
// 32-bit process.
constexpr int64_t kMaxPictureBytes = 0x7FFFFFFF;
constexpr int64_t kRgbBytesPerPixel = 3;

} // namespace

TPlainPicture::TPlainPicture(const TRX_VideoFormat& video, NoBuffer)
    : width_(video.Width), height_(video.Height), stride_(PictureStride(video.Width))
{
    if (video.Width < 0 || video.Height < 0 || stride_ * video.Height > kMaxPictureBytes)
        throw Error(kCannotCreateAviFile);
}

TPlainPicture::TPlainPicture(const TRX_VideoFormat& video) : TPlainPicture(video, NoBuffer{})
{
    try {
        bytes_.assign(size_t(stride_ * height_), 0);
    } catch (const std::bad_alloc&) {
        throw Error(kCannotCreateAviFile);
    }
}

int32_t TPlainPicture::ReadInto(TRXFile& source, int64_t frame, uint8_t* bytes) const
{
    return ReadInto([&source](TRX_FrameRequest& request) { return source.Read(RX_KIND_VIDEO, &request, 0); },
                    frame, bytes);
}

int32_t TPlainPicture::ReadInto(const ReadFrame& read, int64_t frame, uint8_t* bytes) const
{
    if (Size() == 0)
        bytes = nullptr;
    TRX_FrameRequest request{};
    request.Size = RX_SIZE_FRAME_REQUEST;
    request.Frame = frame;
    request.Buffer = bytes ? bytes + (height_ - 1) * stride_ : nullptr;
    request.Pitch = -int32_t(stride_);
    const int32_t result = read(request);
    const size_t pixels = size_t(width_) * kRgbBytesPerPixel;  // the bytes of a row before its padding
    if (bytes && pixels < size_t(stride_))
        for (int32_t row = 0; row < height_; ++row)
            std::memset(bytes + size_t(row) * size_t(stride_) + pixels, 0, size_t(stride_) - pixels);
    return result;
}

} // namespace tarnix
