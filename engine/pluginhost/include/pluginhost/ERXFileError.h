// The plug-in host's exception: a message and nothing more.
#pragma once

#include <tarnix/Error.h>

namespace tarnix {

class ERXFileError : public tarnix::Error {
public:
    using tarnix::Error::Error;
};

// The host's fixed messages.
inline constexpr const wchar_t* kMsgCannotLoadFile = L"Cannot Load File";
// A plug-in named by a path that is not full (on a drive or a share) is
// never loaded.
inline constexpr const wchar_t* kMsgPluginPathNotFull = L"Cannot Load File: Not a Full Path";
inline constexpr const wchar_t* kMsgPluginUnavailable = L"Tarnix Plug-In is Unavailable";
inline constexpr const wchar_t* kMsgCannotOpenFile = L"ファイル %s は開けません";  // file %s cannot be opened
inline constexpr const wchar_t* kMsgBadRegistryType = L"'%s' のデータ型が不正です";  // the data type of '%s' is invalid

} // namespace tarnix
