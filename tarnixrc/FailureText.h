// The line of the error picture for an exception that no step of a decode
// handles itself (out of memory and the like). No windows.h.
#pragma once

#include <exception>
#include <string>

namespace tarnix::codec {

// "Tarnix Reader Codec: " and the exception's text. A tarnix::Error gives
// its message as it is; any other exception's what() is UTF-8 (as
// tarnix::Error's own what() is) and is converted as such, so that a
// Japanese or other non-ASCII text reads the same in the picture.
std::wstring InternalFailureText(const std::exception& error);

} // namespace tarnix::codec
