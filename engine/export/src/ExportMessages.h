// The fixed failure texts of the export and its AVI writer; a job's Status
// shows them.
#pragma once

#include "avi/AviMessages.h"

namespace tarnix {

// The runtime's text for an integer division by zero; the export raises it
// for an audio format whose scale or block align is 0 instead of dividing.
inline constexpr const wchar_t* kDivisionByZero = L"ゼロによる除算";

} // namespace tarnix
