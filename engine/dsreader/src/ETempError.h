// The built-in reader's own failure inside an open, and its message.
#pragma once

#include <tarnix/Error.h>

namespace tarnix {

class ETempError : public Error {
public:
    using Error::Error;
};

// A file whose header or whose platform report cannot be true (see
// SourcePlausibility.h); its message says why, and the open leaves it for
// the host (SetOpenFailureReason).
class EImplausibleSource : public Error {
public:
    using Error::Error;
};

// The file has not a single stream that the reader can serve.
inline constexpr const wchar_t* kMsgNoStreams = L"ファイルにストリームが一つもありません";

} // namespace tarnix
