// A view of a section shared with the other side of the frame server
// (ServerProtocol.h): owns the mapping, unmaps it when it goes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <utility>

namespace tarnix::codec {

class TSharedView {
public:
    TSharedView() noexcept = default;
    // Maps `bytes` of `section` for reading and writing; Valid() tells.
    TSharedView(HANDLE section, uint64_t bytes) noexcept;
    ~TSharedView() { Reset(); }
    TSharedView(TSharedView&& other) noexcept : data_(std::exchange(other.data_, nullptr)), bytes_(other.bytes_) {}
    TSharedView& operator=(TSharedView&& other) noexcept;
    TSharedView(const TSharedView&) = delete;
    TSharedView& operator=(const TSharedView&) = delete;

    bool Valid() const noexcept { return data_ != nullptr; }
    uint8_t* Data() const noexcept { return data_; }
    uint64_t Bytes() const noexcept { return bytes_; }
    template <class T>
    T* As() const noexcept
    {
        return reinterpret_cast<T*>(data_);
    }
    void Reset() noexcept;

private:
    uint8_t* data_ = nullptr;
    uint64_t bytes_ = 0;
};

// An unnamed section of `bytes` in the paging file; null when none.
HANDLE CreateSharedSection(uint64_t bytes) noexcept;

// Handle values as they cross between processes (ServerProtocol.h).
inline uint32_t WireHandle(HANDLE handle) noexcept
{
    return uint32_t(reinterpret_cast<uintptr_t>(handle));
}
inline HANDLE FromWire(uint32_t value) noexcept
{
    // Sign-extended, as a 64-bit process widens a 32-bit handle value.
    return reinterpret_cast<HANDLE>(intptr_t(int32_t(value)));
}

} // namespace tarnix::codec
