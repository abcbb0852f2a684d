// The picture a caller gets when no frame can be delivered: dark, with a
// line of text that says what went wrong, drawn with GDI. Callers may show
// the buffer whatever the result says (AVIFile hands it out after an error
// result, as it was), so it must never keep an older picture.
#pragma once

#include "DecodeFormat.h"

#include <cstdint>
#include <string>

namespace tarnix::codec {

// Fills the whole of `out` (laid out as `layout`) with the error picture.
// When GDI cannot draw (no memory for the bitmap), the picture is dark
// without text.
void WriteErrorPicture(const std::wstring& message, const TOutputLayout& layout, uint8_t* out);

} // namespace tarnix::codec
