// The codes that mark the export's reference stream, which the Tarnix
// Reader Codec decodes. Header-only and windows-free, so that the codec's
// 64-bit build (which links no engine library) takes them from here too.
#pragma once

#include "avi/FourCC.h"

#include <cstdint>

namespace tarnix {

inline constexpr uint32_t kReferenceHandler = MakeFourCC("TRNX");      // fccHandler of the reference stream
inline constexpr uint32_t kReferenceCompression = MakeFourCC("trnx");  // its biCompression

// The first byte of a reference frame's path when the path is written in
// UTF-8 (the rest of the path's bytes). A path that the ANSI code page
// spells exactly is written in ANSI, as it always was; any other path in
// UTF-8 behind this byte. 0x01 is a control character in every ANSI code
// page, neither a lead nor a trail byte of the double-byte ones, and
// Windows allows no control character in a file name, so no ANSI path can
// start with it: the two forms cannot be mistaken for each other.
inline constexpr char kReferenceUtf8PathMarker = '\x01';

} // namespace tarnix
