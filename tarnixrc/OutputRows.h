// Writing a picture in one of the output forms. The source is the plain
// mode's picture buffer: a bottom-up 24-bit bitmap whose rows lie
// `pictureStride` bytes apart. Every byte of the output is written: the
// pixels, the row padding as 0, and the fourth byte of a 32-bit pixel as 0.
// No windows.h.
#pragma once

#include "DecodeFormat.h"

#include <cstdint>

namespace tarnix::codec {

void WriteOutputRows(const uint8_t* picture, int64_t pictureStride, const TOutputLayout& layout, uint8_t* out);

} // namespace tarnix::codec
