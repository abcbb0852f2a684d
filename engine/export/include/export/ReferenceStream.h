// The codes that mark the export's reference stream, which the Tarnix
// Reader Codec decodes. Header-only and windows-free, so that the codec's
// 64-bit build (which links no engine library) takes them from here too.
#pragma once

#include "avi/FourCC.h"

#include <cstdint>

namespace tarnix {

inline constexpr uint32_t kReferenceHandler = MakeFourCC("TRNX");      // fccHandler of the reference stream
inline constexpr uint32_t kReferenceCompression = MakeFourCC("trnx");  // its biCompression

} // namespace tarnix
