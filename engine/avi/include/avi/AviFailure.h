// Why a file operation of the AVI writer failed, in the words a job's
// status shows after the writer's own text: "Cannot Write AVI File: the
// disk is full". No windows.h: the system's error codes that have a reason
// of their own are named here; any other code shows the system's message
// text, which the caller looks up.
#pragma once

#include <cstdint>
#include <string>

namespace tarnix {

// The Win32 error codes the writer gives a reason of their own.
namespace avi_error {
inline constexpr uint32_t kAccessDenied = 5;           // ERROR_ACCESS_DENIED
inline constexpr uint32_t kNotReady = 21;              // ERROR_NOT_READY: the drive went away
inline constexpr uint32_t kHandleDiskFull = 39;        // ERROR_HANDLE_DISK_FULL
inline constexpr uint32_t kBadNetPath = 53;            // ERROR_BAD_NETPATH
inline constexpr uint32_t kDeviceDoesNotExist = 55;    // ERROR_DEV_NOT_EXIST
inline constexpr uint32_t kNetNameDeleted = 64;        // ERROR_NETNAME_DELETED: the share went away
inline constexpr uint32_t kDiskFull = 112;             // ERROR_DISK_FULL
inline constexpr uint32_t kNoSuchDevice = 433;         // ERROR_NO_SUCH_DEVICE
inline constexpr uint32_t kDeviceNotConnected = 1167;  // ERROR_DEVICE_NOT_CONNECTED
inline constexpr uint32_t kDeviceRemoved = 1617;       // ERROR_DEVICE_REMOVED
} // namespace avi_error

inline constexpr const wchar_t* kReasonDiskFull = L"the disk is full";
inline constexpr const wchar_t* kReasonAccessDenied = L"access denied";
inline constexpr const wchar_t* kReasonDeviceGone = L"the drive is no longer there";

// `text` (the writer's fixed message) with the reason for `code`: one of
// the reasons above, else `systemText` (the system's message for the code,
// its line breaks and final full stop dropped). Code 0, or no text for an
// unnamed code: `text` alone.
std::wstring AviFailureText(const wchar_t* text, uint32_t code, const std::wstring& systemText);

} // namespace tarnix
