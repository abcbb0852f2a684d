#include "ReferenceRecord.h"

#include "export/ExportFormats.h"

#include <tarnix/TextConversion.h>

#include <iterator>

namespace tarnix::codec {

namespace {

constexpr size_t kHeaderBytes = TReferenceFrame::kHeaderBytes;  // frame number and path length
constexpr size_t kFrameBytes = 8;
constexpr size_t kLengthOffset = kRecordPathStart;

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

void SetRecordFrame(uint8_t* data, size_t size, int64_t frame)
{
    if (!data || size < kFrameBytes)
        return;
    for (size_t i = 0; i < kFrameBytes; ++i)
        data[i] = uint8_t(uint64_t(frame) >> (8 * i));
}

std::optional<std::wstring> StrictUtf8(std::string_view bytes)
{
    // The lead byte's marks and payloads of the 1- to 4-byte forms, and the
    // smallest code each form may carry (anything less is overlong).
    struct TForm {
        uint8_t Mask, Lead, Payload;
        uint32_t Least;
    };
    constexpr TForm kForms[] = {{0x80, 0x00, 0x7F, 0}, {0xE0, 0xC0, 0x1F, 0x80}, {0xF0, 0xE0, 0x0F, 0x800},
                                {0xF8, 0xF0, 0x07, 0x10000}};
    constexpr uint8_t kTrailMask = 0xC0, kTrail = 0x80, kTrailPayload = 0x3F;
    constexpr int kTrailBits = 6;
    constexpr uint32_t kSurrogateFirst = 0xD800, kSurrogateLast = 0xDFFF, kLastCode = 0x10FFFF;
    constexpr uint32_t kFirstSupplementary = 0x10000, kLowSurrogate = 0xDC00, kSurrogateBits = 10,
                       kSurrogatePayload = 0x3FF;
    std::wstring text;
    size_t i = 0;
    while (i < bytes.size()) {
        const uint8_t lead = uint8_t(bytes[i]);
        size_t length = 0;
        while (length < std::size(kForms) && (lead & kForms[length].Mask) != kForms[length].Lead)
            ++length;
        if (length == std::size(kForms))
            return std::nullopt;
        const TForm& form = kForms[length];
        ++length;  // bytes in the sequence
        if (length > bytes.size() - i)
            return std::nullopt;
        uint32_t code = lead & form.Payload;
        for (size_t k = 1; k < length; ++k) {
            const uint8_t next = uint8_t(bytes[i + k]);
            if ((next & kTrailMask) != kTrail)
                return std::nullopt;
            code = code << kTrailBits | (next & kTrailPayload);
        }
        if (code < form.Least || code > kLastCode || (code >= kSurrogateFirst && code <= kSurrogateLast))
            return std::nullopt;
        if (code >= kFirstSupplementary) {
            code -= kFirstSupplementary;
            text += wchar_t(kSurrogateFirst + (code >> kSurrogateBits));
            text += wchar_t(kLowSurrogate + (code & kSurrogatePayload));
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
