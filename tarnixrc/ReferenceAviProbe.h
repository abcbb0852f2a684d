// Whether a file is itself a reference AVI: a RIFF "AVI " whose header list
// holds a video stream with handler or compression "trnx" (any case). Such
// a source would come back to this codec for its pictures, so it is refused
// before any plug-in opens it. The header list is found by walking the
// file's chunks from the start, as an AVI reader does, so padding of any
// size before it (a JUNK chunk) does not hide it. The bytes are outside
// input: every size is checked against the file's end, and the walk reads
// at most kProbeChunkLimit chunk headers, so that a damaged or hostile file
// cannot make it loop or read without end. No windows.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tarnix::codec {

enum class TProbeVerdict {
    NotReference,  // no RIFF AVI, or its header list names no reference stream
    Reference,
    Undecided,  // the walk met its chunk limit before the header list ended
};

// The chunk headers one probe reads at most. The export's files reach
// their header list at the second chunk and hold a few chunks per stream
// in it; a file needing more than this is not one a player would read
// either, and is refused rather than opened unchecked.
inline constexpr int kProbeChunkLimit = 4096;

// Reads up to `bytes` at `offset` into `buffer`; the bytes read (0 at the
// end or on an error).
using TReadAt = std::function<size_t(uint64_t offset, void* buffer, size_t bytes)>;

TProbeVerdict ProbeReferenceAvi(const TReadAt& read, uint64_t fileSize);

// The probe on bytes in memory: Reference only counts as true.
bool IsReferenceAvi(const uint8_t* data, size_t size);

} // namespace tarnix::codec
