// One sample of the reference stream, as the export writes it: the frame
// number (signed 64-bit), the path's length n (unsigned 16-bit) and n bytes
// of path, little-endian and unaligned, no NUL. The path is ANSI, or UTF-8
// behind the byte kReferenceUtf8PathMarker (export/ReferenceStream.h). The record comes from
// an AVI file, which is outside input: parsing reads nothing past `size`.
// No windows.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnix::codec {

enum class TRecordStatus {
    Ok,
    TooShort,       // fewer than the 10 header bytes
    PathPastEnd,    // n bytes of path do not fit in the record
    NegativeFrame,  // the frame number is below 0
    EmptyPath,      // n is 0
};

struct TReferenceRecord {
    TRecordStatus Status = TRecordStatus::TooShort;
    int64_t Frame = 0;
    uint32_t PathLength = 0;  // n as the record declares it
    std::string Path;         // the n bytes; empty unless Status is Ok
};

// Parses the record in data[0, size). Bytes after the path (a chunk padded
// by its writer) are ignored.
TReferenceRecord ParseReferenceRecord(const uint8_t* data, size_t size);

// Where the path's length and the path start: the bytes that name the
// source, the same in every record of one source.
inline constexpr size_t kRecordPathStart = 8;

// Writes `frame` as the frame number of the record in data[0, size) (a
// record of at least the header's size); the rest stays.
void SetRecordFrame(uint8_t* data, size_t size, int64_t frame);

// The source path that a record's path bytes spell: the ANSI code page's
// text, or the UTF-8 text behind the marker. Nothing when the UTF-8 form
// is malformed (an overlong form, a surrogate, a cut sequence): a path
// read loosely could name another file than the one written.
std::optional<std::wstring> RecordPathText(std::string_view bytes);

// The strict UTF-8 to UTF-16 conversion behind RecordPathText.
std::optional<std::wstring> StrictUtf8(std::string_view bytes);

} // namespace tarnix::codec
