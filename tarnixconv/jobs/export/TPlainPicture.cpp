#include "TPlainPicture.h"

#include "ExportFormats.h"
#include "ExportMessages.h"

#include <tarnix/Error.h>

#include <new>

namespace tarnix {

namespace {

// The largest picture: its size must fit biSizeImage and a buffer of a
// 32-bit process.
constexpr int64_t kMaxPictureBytes = 0x7FFFFFFF;

} // namespace

TPlainPicture::TPlainPicture(const TRX_VideoFormat& video) : height_(video.Height), stride_(PictureStride(video.Width))
{
    if (video.Width < 0 || video.Height < 0 || stride_ * video.Height > kMaxPictureBytes)
        throw Error(kCannotCreateAviFile);
    try {
        bytes_.assign(size_t(stride_ * video.Height), 0);
    } catch (const std::bad_alloc&) {
        throw Error(kCannotCreateAviFile);
    }
}

int32_t TPlainPicture::Read(TRXFile& source, int64_t frame)
{
    TRX_FrameRequest request{};
    request.Size = RX_SIZE_FRAME_REQUEST;
    request.Frame = frame;
    request.Buffer = bytes_.empty() ? nullptr : bytes_.data() + (height_ - 1) * stride_;
    request.Pitch = -int32_t(stride_);
    return source.Read(RX_KIND_VIDEO, &request, 0);
}

} // namespace tarnix
