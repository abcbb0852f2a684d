// Reads the structure of an AVI file for the export tests: the RIFFs, the
// headers, the formats, the indexes and where each sample chunk lies. It
// reads through the file in place, so multi-gigabyte files need no memory.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tarnix::test {

struct AviChunk {
    std::string id;   // four characters
    uint64_t offset;  // of the chunk header
    uint32_t size;    // of the data
};

struct AviStreamHeader {
    std::string fccType, fccHandler;
    uint32_t dwFlags, dwInitialFrames, dwScale, dwRate, dwStart, dwLength, dwSuggestedBufferSize, dwQuality,
        dwSampleSize;
    int16_t left, top, right, bottom;
    std::vector<uint8_t> format;
    std::string superIndexId;  // "indx" or "JUNK"
    struct SuperEntry {
        uint64_t offset;
        uint32_t size, duration;
    };
    std::vector<SuperEntry> superIndex;
};

struct AviLegacyEntry {
    std::string id;
    uint32_t flags, offset, size;
};

class AviReader {
public:
    explicit AviReader(const std::wstring& path);
    ~AviReader();
    AviReader(const AviReader&) = delete;
    AviReader& operator=(const AviReader&) = delete;

    uint64_t FileSize() const { return fileSize_; }
    std::vector<AviChunk> riffs;  // id holds the form type ("AVI ", "AVIX"); size is the RIFF's
    std::vector<uint32_t> avih;   // the 14 DWORDs of the main header
    std::vector<AviStreamHeader> streams;
    bool hasOdml = false;
    uint32_t odmlTotalFrames = 0;
    std::vector<AviLegacyEntry> idx1;
    uint64_t firstMoviFourcc = 0;  // offset of the first movi list's 'movi', the base of idx1 offsets
    // Every chunk inside the movi lists, in file order ("00db", "ix00", ...).
    std::vector<AviChunk> moviChunks;

    std::string Read(uint64_t offset, uint32_t size) const;
    std::string Data(const AviChunk& c) const { return Read(c.offset + 8, c.size); }
    // The sample chunks of one stream ("00" + "db" etc.), in file order.
    std::vector<AviChunk> Samples(const std::string& id) const;

private:
    void Parse();
    void ParseHeaderList(uint64_t offset, uint32_t size);
    void ParseMovi(uint64_t offset, uint32_t size);

    void* file_ = nullptr;
    uint64_t fileSize_ = 0;
};

// Little-endian fields of a byte string.
uint16_t LeU16(const std::string& s, size_t at);
uint32_t LeU32(const std::string& s, size_t at);
uint64_t LeU64(const std::string& s, size_t at);

// Adler-32; ffmpeg's framecrc starts it at 0 (not at the usual 1).
uint32_t Adler32(const uint8_t* data, size_t size, uint32_t adler);

} // namespace tarnix::test
