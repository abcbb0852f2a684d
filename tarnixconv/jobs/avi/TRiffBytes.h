// Little-endian bytes for RIFF records: a growing byte string with typed
// appends and in-place patches of 32-bit sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnix {

class TRiffBytes {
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

    // Starts a chunk (or a LIST with its type) whose size is filled in by
    // EndChunk; returns the offset of its size field.
    size_t BeginChunk(uint32_t id)
    {
        U32(id);
        const size_t at = bytes_.size();
        U32(0);
        return at;
    }
    size_t BeginList(uint32_t listType, uint32_t id);
    // Writes the size of the chunk begun at sizeAt and pads it to an even
    // length, as RIFF requires.
    void EndChunk(size_t sizeAt);

    void PatchU32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes_[at + i] = uint8_t(v >> (8 * i));
    }

    size_t Size() const { return bytes_.size(); }
    const uint8_t* Data() const { return bytes_.data(); }
    std::vector<uint8_t>& Vector() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

inline size_t TRiffBytes::BeginList(uint32_t listType, uint32_t id)
{
    const size_t at = BeginChunk(listType);
    U32(id);
    return at;
}

inline void TRiffBytes::EndChunk(size_t sizeAt)
{
    PatchU32(sizeAt, uint32_t(bytes_.size() - sizeAt - 4));
    if (bytes_.size() & 1)
        U8(0);
}

} // namespace tarnix
