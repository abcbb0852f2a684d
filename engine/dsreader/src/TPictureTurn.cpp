/*
 * Turns a BGR24 picture by way of ARGB. The caller first fills Source(), then Apply widens it to
 * ARGB, rotates it, mirrors it and narrows the result into the caller's buffer. Two ARGB buffers
 * swap roles after each step, so a step that is not needed costs no copy.
 */
#include "TPictureTurn.h"

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/rotate_argb.h>

#include <utility>

namespace tarnix {

namespace {

constexpr size_t kBgrBytes = 3;
constexpr size_t kArgbBytes = 4;

libyuv::RotationMode ModeOf(int clockwise)
{
    switch (clockwise) {
    case 90: return libyuv::kRotate90;
    case 180: return libyuv::kRotate180;
    case 270: return libyuv::kRotate270;
    default: return libyuv::kRotate0;
    }
}

} // namespace

TPictureTurn::TPictureTurn(int32_t width, int32_t rows, TPictureOrientation orientation)
    : width_(width < 0 ? 0 : width), rows_(rows < 0 ? 0 : rows), orientation_(orientation)
{
    // One size fits both orientations: 640 x 480 and 480 x 640 have the same number of pixels.
    const size_t pixels = size_t(width_) * size_t(rows_);
    source_.resize(pixels * kBgrBytes);
    argb_.resize(pixels * kArgbBytes);
    turned_.resize(pixels * kArgbBytes);
}

bool TPictureTurn::Apply(uint8_t* out, ptrdiff_t pitch)
{
    const int w = width_, h = rows_;
    const int tw = TurnedWidth(), th = TurnedRows();
    if (!out || w == 0 || h == 0 || size_t(pitch < 0 ? -pitch : pitch) < size_t(tw) * kBgrBytes)
        return false;
    const int argbStride = w * int(kArgbBytes);
    const int turnedStride = tw * int(kArgbBytes);
    if (libyuv::RGB24ToARGB(source_.data(), int(SourcePitch()), argb_.data(), argbStride, w, h) != 0)
        return false;
    uint8_t* picture = argb_.data();
    uint8_t* spare = turned_.data();
    if (orientation_.Clockwise != 0) {
        if (libyuv::ARGBRotate(picture, argbStride, spare, turnedStride, w, h, ModeOf(orientation_.Clockwise)) != 0)
            return false;
        std::swap(picture, spare);
    }
    // The mirror comes after the rotation and so flips left and right as shown. Its rows have the
    // turned stride: 640 x 480 turned by 90 degrees has rows of 480 x 4 = 1920 bytes.
    if (orientation_.Mirror) {
        if (libyuv::ARGBMirror(picture, turnedStride, spare, turnedStride, tw, th) != 0)
            return false;
        std::swap(picture, spare);
    }
    return libyuv::ARGBToRGB24(picture, turnedStride, out, int(pitch), tw, th) == 0;
}

} // namespace tarnix
