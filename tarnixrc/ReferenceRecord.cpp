#include "ReferenceRecord.h"

#include "export/ExportFormats.h"

#include <tarnix/TextConversion.h>

namespace tarnix::codec {

namespace {

constexpr size_t kHeaderBytes = TReferenceFrame::kHeaderBytes;  // frame number and path length
constexpr size_t kFrameBytes = 8;
constexpr size_t kLengthOffset = 8;

} // namespace

TReferenceRecord ParseReferenceRecord(const uint8_t* data, size_t size)
{
    TReferenceRecord record;
    if (!data || size < kHeaderBytes) {
        record.Status = TRecordStatus::TooShort;
        return record;
    }
    uint64_t frame = 0;
    for (size_t i = 0; i < kFrameBytes; ++i)
        frame |= uint64_t(data[i]) << (8 * i);
    record.Frame = int64_t(frame);
    record.PathLength = uint32_t(data[kLengthOffset]) | uint32_t(data[kLengthOffset + 1]) << 8;
    if (record.PathLength > size - kHeaderBytes)
        record.Status = TRecordStatus::PathPastEnd;
    else if (record.Frame < 0)
        record.Status = TRecordStatus::NegativeFrame;
    else if (record.PathLength == 0)
        record.Status = TRecordStatus::EmptyPath;
    else {
        record.Status = TRecordStatus::Ok;
        record.Path.assign(reinterpret_cast<const char*>(data + kHeaderBytes), record.PathLength);
    }
    return record;
}

std::optional<std::wstring> StrictUtf8(std::string_view bytes)
{
    std::wstring text;
    size_t i = 0;
    while (i < bytes.size()) {
        const uint8_t lead = uint8_t(bytes[i]);
        uint32_t code = 0;
        size_t length = 0;
        uint32_t least = 0;  // the smallest code of that length: anything less is overlong
        if (lead < 0x80) {
            code = lead, length = 1;
        } else if ((lead & 0xE0) == 0xC0) {
            code = lead & 0x1F, length = 2, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            code = lead & 0x0F, length = 3, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            code = lead & 0x07, length = 4, least = 0x10000;
        } else {
            return std::nullopt;
        }
        if (length > bytes.size() - i)
            return std::nullopt;
        for (size_t k = 1; k < length; ++k) {
            const uint8_t next = uint8_t(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            code = code << 6 | (next & 0x3F);
        }
        constexpr uint32_t kSurrogateFirst = 0xD800, kSurrogateLast = 0xDFFF, kLastCode = 0x10FFFF;
        if (code < least || code > kLastCode || (code >= kSurrogateFirst && code <= kSurrogateLast))
            return std::nullopt;
        if (code >= 0x10000) {
            code -= 0x10000;
            text += wchar_t(0xD800 + (code >> 10));
            text += wchar_t(0xDC00 + (code & 0x3FF));
        } else {
            text += wchar_t(code);
        }
        i += length;
    }
    return text;
}

std::optional<std::wstring> RecordPathText(std::string_view bytes)
{
    if (!bytes.empty() && bytes[0] == kReferenceUtf8PathMarker)
        return StrictUtf8(bytes.substr(1));
    return text::FromAnsi(bytes);
}

} // namespace tarnix::codec
