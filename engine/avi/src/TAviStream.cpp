#include "TAviStream.h"

#include "AviMessages.h"
#include "TAviFile.h"
#include "RiffChunk.h"

#include <tarnix/Error.h>

#include <cstring>
#include <numeric>

namespace tarnix {

namespace {

// "00" .. "99" followed by two letters.
uint32_t NumberedId(unsigned number, char a, char b)
{
    const char text[4] = {char('0' + number / 10 % 10), char('0' + number % 10), a, b};
    return MakeFourCC(std::string_view(text, 4));
}

uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | bytes[at + i];
    return v;
}

} // namespace

TAviStream::TAviStream(TAviFile& file, unsigned number, const TAviStreamInfo& info)
    : file_(file), number_(number), info_(info)
{
}

void TAviStream::SetFormat(int32_t position, const void* format, uint32_t size)
{
    // Format changes inside a stream are not needed by the export, so the
    // format is set once, at position 0, before the file has data.
    file_.RequireLayoutOpen();
    if (position != 0 || (size != 0 && format == nullptr))
        throw Error(kCannotCreateAviFile);
    const auto* p = static_cast<const uint8_t*>(format);
    format_.assign(p, p + size);
    if (info_.fccType == avi::kStreamAudio && size >= avi::kWaveBlockAlignOffset + 2)
        info_.dwSampleSize = uint32_t(format_[avi::kWaveBlockAlignOffset]) |
                             (uint32_t(format_[avi::kWaveBlockAlignOffset + 1]) << 8);
}

void TAviStream::SetPixelAspect(uint32_t width, uint32_t height)
{
    file_.RequireLayoutOpen();
    if (info_.fccType != avi::kStreamVideo)
        throw Error(kCannotCreateAviFile);
    aspectWidth_ = width;
    aspectHeight_ = height;
}

void TAviStream::Write(int32_t start, int32_t samples, const void* data, uint32_t bytes, uint32_t flags)
{
    const bool appends = start >= 0 && uint32_t(start) == length_;
    const bool countFits = info_.dwSampleSize == 0 ? samples == 1
                                                   : samples >= 0 && uint64_t(samples) * info_.dwSampleSize == bytes;
    if (!appends || !countFits || bytes > ~avi::kStdIndexDeltaFrame || (bytes != 0 && data == nullptr) ||
        uint64_t(length_) + uint32_t(samples) > 0xFFFFFFFFull)
        throw Error(kCannotWriteAviFile);
    file_.WriteSample(*this, data, bytes, (flags & avi::kAviifKeyframe) != 0);
}

uint32_t TAviStream::ChunkId() const
{
    if (info_.fccType == avi::kStreamAudio)
        return NumberedId(number_, 'w', 'b');
    const bool rgb = format_.size() >= avi::kBitmapCompressionOffset + 4 &&
                     ReadU32(format_, avi::kBitmapCompressionOffset) == avi::kBitmapCompressionRgb;
    return NumberedId(number_, 'd', rgb ? 'b' : 'c');
}

uint32_t TAviStream::StdIndexId() const
{
    const char text[4] = {'i', 'x', char('0' + number_ / 10 % 10), char('0' + number_ % 10)};
    return MakeFourCC(std::string_view(text, 4));
}

void TAviStream::AddEntry(uint32_t offset, uint32_t bytes, bool key)
{
    Entry e{offset, bytes | (key ? 0 : avi::kStdIndexDeltaFrame)};
    entries_.push_back(e);
    const uint32_t samples = SamplesOf(e);
    length_ += samples;
    segmentSamples_ += samples;
    if (bytes > largestChunk_)
        largestChunk_ = bytes;
}

void TAviStream::DropEntriesAfter(uint64_t end)
{
    while (!entries_.empty() && entries_.back().End() > end) {
        const uint32_t samples = SamplesOf(entries_.back());
        length_ -= samples;
        segmentSamples_ -= samples;
        entries_.pop_back();
    }
}

void TAviStream::DropSegment()
{
    length_ -= segmentSamples_;
    segmentSamples_ = 0;
    entries_.clear();
}

void TAviStream::EndSegment(bool firstRiff)
{
    if (firstRiff)
        firstRiffLength_ = length_;
    segmentSamples_ = 0;
    entries_.clear();
    entries_.shrink_to_fit();
}

void TAviStream::AppendHeaderList(TLittleEndianBytes& out, bool odml, const SuperEntry* interim) const
{
    const size_t list = BeginList(out, avi::kList, avi::kListStream);

    // strh: the caller's header with what the writer knows better: the
    // length written and a buffer size that holds the largest sample.
    const size_t strh = BeginChunk(out, avi::kStreamHeader);
    out.U32(info_.fccType);
    out.U32(info_.fccHandler);
    out.U32(info_.dwFlags);
    out.U16(info_.wPriority);
    out.U16(info_.wLanguage);
    out.U32(info_.dwInitialFrames);
    out.U32(info_.dwScale);
    out.U32(info_.dwRate);
    out.U32(info_.dwStart);
    out.U32(length_);
    out.U32(largestChunk_ > info_.dwSuggestedBufferSize ? largestChunk_ : info_.dwSuggestedBufferSize);
    out.U32(info_.dwQuality);
    out.U32(info_.dwSampleSize);
    // The file's rcFrame is four 16-bit values.
    out.U16(uint16_t(info_.rcFrame.left));
    out.U16(uint16_t(info_.rcFrame.top));
    out.U16(uint16_t(info_.rcFrame.right));
    out.U16(uint16_t(info_.rcFrame.bottom));
    EndChunk(out, strh);

    const size_t strf = BeginChunk(out, avi::kStreamFormat);
    out.Bytes(format_.data(), format_.size());
    EndChunk(out, strf);

    // The super index always takes its full room, so that the header keeps
    // its size when the file turns into an OpenDML file.
    const size_t indx = BeginChunk(out, odml ? avi::kSuperIndex : avi::kJunk);
    const size_t indxStart = out.Size();
    if (odml) {
        out.U16(4);  // wLongsPerEntry
        out.U8(0);   // bIndexSubType
        out.U8(avi::kIndexOfIndexes);
        const bool withInterim = interim && interim->size != 0;
        out.U32(uint32_t(superIndex_.size() + (withInterim ? 1 : 0)));
        out.U32(ChunkId());
        out.Zeros(12);  // dwReserved[3]
        for (const SuperEntry& e : superIndex_) {
            out.U64(e.offset);
            out.U32(e.size);
            out.U32(e.duration);
        }
        if (withInterim) {
            out.U64(interim->offset);
            out.U32(interim->size);
            out.U32(interim->duration);
        }
    }
    out.Zeros(indxStart + avi::kSuperIndexHeaderBytes + avi::kSuperIndexCapacity * avi::kSuperIndexEntryBytes -
              out.Size());
    EndChunk(out, indx);

    AppendVideoProperties(out);

    EndChunk(out, list);
}

void TAviStream::AppendVideoProperties(TLittleEndianBytes& out) const
{
    if (aspectWidth_ == 0 || aspectHeight_ == 0 || aspectWidth_ == aspectHeight_ ||
        format_.size() < avi::kBitmapHeightOffset + 4)
        return;
    const uint32_t width = ReadU32(format_, avi::kBitmapWidthOffset);
    const int32_t signedRows = int32_t(ReadU32(format_, avi::kBitmapHeightOffset));
    const uint32_t rows = signedRows < 0 ? uint32_t(-int64_t(signedRows)) : uint32_t(signedRows);
    // The frame's display aspect, width * pixel width : rows * pixel
    // height, in the two 16-bit halves of dwFrameAspectRatio: reduced, and
    // where still too large, the nearest in 16 bits.
    uint64_t x = uint64_t(width) * aspectWidth_, y = uint64_t(rows) * aspectHeight_;
    if (const uint64_t common = std::gcd(x, y); common > 1) {
        x /= common;
        y /= common;
    }
    while (x > 0xFFFF || y > 0xFFFF) {
        x = (x + 1) / 2;
        y = (y + 1) / 2;
    }
    if (x == 0 || y == 0)
        return;
    // Frames per second, rounded.
    const uint32_t refresh = info_.dwScale != 0 ? uint32_t((uint64_t(info_.dwRate) + info_.dwScale / 2) / info_.dwScale) : 0;
    constexpr uint32_t kFormatUnknown = 0;    // VideoFormatToken
    constexpr uint32_t kStandardUnknown = 0;  // VideoStandard
    constexpr uint32_t kFieldsPerFrame = 1;   // a progressive picture: one field description
    const size_t vprp = BeginChunk(out, avi::kVideoProperties);
    out.U32(kFormatUnknown);
    out.U32(kStandardUnknown);
    out.U32(refresh);  // dwVerticalRefreshRate
    out.U32(width);    // dwHTotalInT
    out.U32(rows);     // dwVTotalInLines
    out.U32(uint32_t(x) << 16 | uint32_t(y));  // dwFrameAspectRatio: X in the high half
    out.U32(width);    // dwFrameWidthInPixels
    out.U32(rows);     // dwFrameHeightInLines
    out.U32(kFieldsPerFrame);
    // VIDEO_FIELD_DESC: the whole picture is valid.
    out.U32(rows);   // CompressedBMHeight
    out.U32(width);  // CompressedBMWidth
    out.U32(rows);   // ValidBMHeight
    out.U32(width);  // ValidBMWidth
    out.U32(0);      // ValidBMXOffset
    out.U32(0);      // ValidBMYOffset
    out.U32(0);      // VideoXOffsetInT
    out.U32(0);      // VideoYValidStartLine
    EndChunk(out, vprp);
}

} // namespace tarnix
