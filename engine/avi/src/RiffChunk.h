// RIFF framing on top of little-endian bytes: a chunk is its id, a 32-bit
// size and its data, padded to an even length; a LIST carries its type
// before its data.
#pragma once

#include <tarnix/TLittleEndianBytes.h>

#include <cstddef>
#include <cstdint>

namespace tarnix {

// Starts a chunk whose size is filled in by EndChunk; returns the offset of
// its size field.
inline size_t BeginChunk(TLittleEndianBytes& out, uint32_t id)
{
    out.U32(id);
    const size_t at = out.Size();
    out.U32(0);
    return at;
}

// Starts a LIST (or RIFF) chunk with its type.
inline size_t BeginList(TLittleEndianBytes& out, uint32_t listType, uint32_t id)
{
    const size_t at = BeginChunk(out, listType);
    out.U32(id);
    return at;
}

// Writes the size of the chunk begun at sizeAt and pads it to an even
// length, as RIFF requires.
inline void EndChunk(TLittleEndianBytes& out, size_t sizeAt)
{
    out.PatchU32(sizeAt, uint32_t(out.Size() - sizeAt - 4));
    if (out.Size() & 1)
        out.U8(0);
}

} // namespace tarnix
