// The exception of the sample grabber and of the grabbing filter, and their
// fixed messages. The messages are the reader's own and stay Japanese; the
// reader never shows them (its plug-in functions answer E_FAIL), but they
// travel with the exception for whoever catches it.
#pragma once

#include <tarnix/Error.h>

namespace tarnix {

class EDSGetSampleError : public Error {
public:
    using Error::Error;
};

// This file cannot be handled: COM is not available, the grabbing filter
// stayed unconnected, or the stream has a rate of 0.
inline constexpr const wchar_t* kMsgCannotHandleFile = L"このファイルは扱えません";
// An error occurred: no sample arrived within the time-out.
inline constexpr const wchar_t* kMsgErrorOccurred = L"エラーが発生しました";
// Invalid media type: a type without a kind reached the grabbing filter.
inline constexpr const wchar_t* kMsgInvalidMediaType = L"不正なメディアタイプです";

} // namespace tarnix
