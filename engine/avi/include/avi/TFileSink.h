// The AVI writer's file: a new file on disk, written through the Win32 file
// API. It remembers where the file pointer is, so that the writer's
// sequential writes need no seek.
#pragma once

#include "IAviSink.h"

#include <tarnix/UniqueHandle.h>

#include <string>

namespace tarnix {

class TFileSink : public IAviSink {
public:
    // Creates the file (replacing any old one); "Cannot Create AVI File"
    // with the reason (AviFailureText) when that fails.
    explicit TFileSink(const std::wstring& path);

    bool WriteAt(uint64_t offset, const void* data, size_t size) override;
    bool Truncate(uint64_t size) override;
    bool Close() override;
    std::wstring FailureText(const wchar_t* text) const override;
    // The system's error code of the last failure (0: none yet).
    uint32_t LastError() const { return lastError_; }

private:
    bool Seek(uint64_t offset);
    bool Failed();  // records GetLastError(); false

    ScopedHandle file_;
    uint64_t position_ = 0;
    bool positionKnown_ = true;
    uint32_t lastError_ = 0;
};

} // namespace tarnix
