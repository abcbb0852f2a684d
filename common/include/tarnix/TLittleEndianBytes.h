// Little-endian records, built as data: a growing byte string with typed
// appends and in-place patches. No windows.h; the file formats' records
// (RIFF chunks, BITMAPINFOHEADER, WAVEFORMATEX, the reference frame) are
// written with it field by field.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace tarnix {

class TLittleEndianBytes {
public:
    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16(uint16_t v)
    {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    void U64(uint64_t v)
    {
        U32(uint32_t(v));
        U32(uint32_t(v >> 32));
    }
    void Bytes(const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
    }
    void Zeros(size_t count) { bytes_.resize(bytes_.size() + count, 0); }

    void PatchU32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes_[at + i] = uint8_t(v >> (8 * i));
    }
    void PatchU64(size_t at, uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            bytes_[at + i] = uint8_t(v >> (8 * i));
    }

    size_t Size() const { return bytes_.size(); }
    const uint8_t* Data() const { return bytes_.data(); }
    std::vector<uint8_t>& Vector() { return bytes_; }

    // The bytes as a record of fixed size N; what was written must be
    // exactly N bytes.
    template <size_t N>
    std::array<uint8_t, N> Record() const
    {
        if (bytes_.size() != N)
            throw std::logic_error("a record of the wrong size");
        std::array<uint8_t, N> record;
        std::copy(bytes_.begin(), bytes_.end(), record.begin());
        return record;
    }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace tarnix
