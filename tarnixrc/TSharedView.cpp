#include "TSharedView.h"

namespace tarnix::codec {

TSharedView::TSharedView(HANDLE section, uint64_t bytes) noexcept
{
    if (bytes > SIZE_MAX)
        return;
    data_ = static_cast<uint8_t*>(MapViewOfFile(section, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, SIZE_T(bytes)));
    bytes_ = data_ ? bytes : 0;
}

TSharedView& TSharedView::operator=(TSharedView&& other) noexcept
{
    if (this != &other) {
        Reset();
        data_ = std::exchange(other.data_, nullptr);
        bytes_ = other.bytes_;
    }
    return *this;
}

void TSharedView::Reset() noexcept
{
    if (data_)
        UnmapViewOfFile(data_);
    data_ = nullptr;
    bytes_ = 0;
}

HANDLE CreateSharedSection(uint64_t bytes) noexcept
{
    return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, DWORD(bytes >> 32), DWORD(bytes), nullptr);
}

} // namespace tarnix::codec
