// The fixed failure texts of the AVI writer; the export passes them on to a
// job's Status.
#pragma once

namespace tarnix {

inline constexpr const wchar_t* kCannotCreateAviFile = L"Cannot Create AVI File";
inline constexpr const wchar_t* kCannotWriteAviFile = L"Cannot Write AVI File";

} // namespace tarnix
