#include "ReferenceRecord.h"

#include "export/ExportFormats.h"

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

} // namespace tarnix::codec
