// The line of the error picture for an exception that no step of a decode
// handles itself (out of memory and the like). No windows.h.
#pragma once

#include <exception>
#include <string>

namespace tarnix::codec {

// "Tarnix Reader Codec: " and the failure's text as the suite shows every
// failure (ErrorMessage): a tarnix::Error's message as it is, any other
// exception's what() read as UTF-8, so that a Japanese or other non-ASCII
// text reads the same in the picture.
std::wstring InternalFailureText(std::exception_ptr error);

} // namespace tarnix::codec
