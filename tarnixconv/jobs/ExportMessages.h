// The fixed failure texts of the export and its AVI writer; a job's Status
// shows them.
#pragma once

namespace tarnix {

inline constexpr const wchar_t* kCannotCreateAviFile = L"Cannot Create AVI File";
inline constexpr const wchar_t* kCannotWriteAviFile = L"Cannot Write AVI File";
// The runtime's text for an integer division by zero; the export raises it
// for an audio format whose scale or block align is 0 instead of dividing.
inline constexpr const wchar_t* kDivisionByZero = L"ゼロによる除算";

} // namespace tarnix
