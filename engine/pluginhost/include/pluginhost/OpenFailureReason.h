// Why a plug-in built into the program refused a file. The plug-in
// interface carries no text (an open fails with a result code), but the
// built-in DirectShow reader knows when a file is damaged in a way worth
// saying (see its plausibility rule); it leaves the reason here, on the
// thread of the open, and the list's Open adds it to its "cannot open"
// message.
#pragma once

#include <string>

namespace tarnix {

// Leaves `reason` for the open running on this thread.
void SetOpenFailureReason(const std::wstring& reason) noexcept;
// The reason left on this thread since the last call (empty for none), and
// none afterwards.
std::wstring TakeOpenFailureReason() noexcept;

} // namespace tarnix
