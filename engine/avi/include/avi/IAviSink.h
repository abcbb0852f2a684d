// Where the AVI writer's bytes go: a file (TFileSink) or, in tests, memory.
// The writer calls WriteAt almost always at the sink's current end, so a
// file sink seeks only for the few header patches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnix {

class IAviSink {
public:
    virtual ~IAviSink() = default;
    // Writes all `size` bytes at `offset`; false when not all of them could
    // be written (the bytes at and after `offset` are then undefined).
    virtual bool WriteAt(uint64_t offset, const void* data, size_t size) = 0;
    // Cuts the file to `size` bytes.
    virtual bool Truncate(uint64_t size) = 0;
    // Gives the file back; false when the platform reports a failure.
    virtual bool Close() = 0;
    // Why the last failed call failed, as the writer's status shows it
    // after `text`: AviFailureText with the system's error. A sink that
    // knows no reason gives `text` alone.
    virtual std::wstring FailureText(const wchar_t* text) const { return text; }
};

} // namespace tarnix
