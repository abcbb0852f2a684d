// The system's own words for an error code (GetLastError, a registry
// result), as a message box shows them: "Access denied", without the
// trailing full stop and line break FormatMessage gives. A code the system
// has no text for reads "error N".
#pragma once

#include <string>

namespace tarnix {

std::wstring SystemErrorText(unsigned long code);

} // namespace tarnix
