/*
 * Picks the pixel layout in which pictures of a media kind are read; whatever has no layout of its
 * own leaves the switch and gets Bgr24.
 */
#include "SampleLayout.h"

namespace tarnix {

TPixelLayout PixelLayoutOf(TSampleKind kind) noexcept
{
    switch (kind) {
    case skRGB32: return TPixelLayout::Bgr32;
    case skI420: return TPixelLayout::I420;
    case skYV12: return TPixelLayout::YV12;
    case skNV12: return TPixelLayout::NV12;
    case skYUY2: return TPixelLayout::YUY2;
    case skAYUV: return TPixelLayout::AYUV;
    case skRGB24:
    case skAudio: break;
    }
    return TPixelLayout::Bgr24;
}

} // namespace tarnix
