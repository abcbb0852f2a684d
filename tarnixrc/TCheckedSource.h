// A reference frame's source, checked before any plug-in sees it: the path
// policy (SourcePath.h) on the path as the record names it and again on the
// full path that the system would open (GetFullPathNameW); a drive letter
// that maps a network share is a network path; then the file is opened for
// reading only, sharing read and write, and the handle must be a file on a
// disk (GetFileType) before anything reads it; the reference-AVI probe
// reads through that handle. The handle stays open while the object lives,
// so that the file that was checked cannot be renamed, deleted or replaced
// (no delete sharing) before the plug-ins open it by its name.
#pragma once

#include "NetworkPermission.h"

#include <tarnix/UniqueHandle.h>

#include <string>

namespace tarnix::codec {

class TCheckedSource {
public:
    TCheckedSource(const std::wstring& path, const TNetworkPermission& network);
    TCheckedSource(const TCheckedSource&) = delete;
    TCheckedSource& operator=(const TCheckedSource&) = delete;

    bool Ok() const { return error_.empty(); }
    // The line of the error picture when not Ok.
    const std::wstring& Error() const { return error_; }
    // The full path that was checked and opened.
    const std::wstring& FullPath() const { return full_; }

private:
    void Check(const std::wstring& path, const TNetworkPermission& network);

    std::wstring full_;
    std::wstring error_;
    ScopedHandle file_;
};

} // namespace tarnix::codec
