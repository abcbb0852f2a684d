// Whether a file is itself a reference AVI, from the first bytes of the
// file: a RIFF "AVI " whose header list holds a video stream with handler
// or compression "trnx" (any case). Such a source would come back to this
// codec for its pictures, so it is refused before any plug-in opens it.
// The bytes are outside input: every size is checked against what was
// read. No windows.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnix::codec {

// How much of a file's start the probe wants: the export's header list
// (with its index space) is a few kilobytes.
inline constexpr size_t kReferenceProbeBytes = 65536;

bool IsReferenceAvi(const uint8_t* data, size_t size);

} // namespace tarnix::codec
