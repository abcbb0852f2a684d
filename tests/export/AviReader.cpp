/*
 * Takes an AVI file apart into its chunks so that tests can look at headers, indexes and data
 * positions. The constructor opens the file and runs Parse, which goes through each RIFF in turn,
 * hands header lists to ParseHeaderList and movi lists to ParseMovi, and stores the idx1 entries
 * itself. File contents come in through Read, which moves the one file handle they share and
 * raises an error when bytes are missing. Sample data is not loaded: chunks are kept as id,
 * position and size. Little-endian readers and an Adler-32 sum stand beside the class.
 */
#include "AviReader.h"

#include <windows.h>

#include <stdexcept>

namespace tarnix::test {

// The casts to uint8_t matter: a plain char of 0x80 or more may be negative, and its sign bits
// would spoil the value.
uint16_t LeU16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | (uint8_t(s[at + 1]) << 8)); }
uint32_t LeU32(const std::string& s, size_t at) { return LeU16(s, at) | (uint32_t(LeU16(s, at + 2)) << 16); }
uint64_t LeU64(const std::string& s, size_t at) { return LeU32(s, at) | (uint64_t(LeU32(s, at + 4)) << 32); }

// A new sum starts with `adler` 1. Passing the result back in continues it over the next block.
uint32_t Adler32(const uint8_t* data, size_t size, uint32_t adler)
{
    constexpr uint32_t kMod = 65521;
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (size != 0) {
        size_t n = size < 5552 ? size : 5552;  // the most bytes before the sums can overflow
        size -= n;
        while (n--) {
            a += *data++;
            b += a;
        }
        a %= kMod;
        b %= kMod;
    }
    return (b << 16) | a;
}

AviReader::AviReader(const std::wstring& path)
{
    // Sharing for writing lets the file be opened while another handle still has it open for
    // writing.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open the AVI file");
    file_ = h;
    try {
        Parse();
    } catch (...) {
        CloseHandle(h);  // the destructor does not run for a constructor that throws
        throw;
    }
}

void AviReader::Parse()
{
    LARGE_INTEGER size{};
    GetFileSizeEx(file_, &size);
    fileSize_ = uint64_t(size.QuadPart);

    uint64_t at = 0;
    // An AVI may hold several RIFFs one after another. Fewer than 12 bytes at the end are ignored,
    // and anything else that is not a RIFF raises an error.
    while (at + 12 <= fileSize_) {
        const std::string head = Read(at, 12);
        if (head.substr(0, 4) != "RIFF")
            throw std::runtime_error("not a RIFF at " + std::to_string(at));
        const uint32_t riffSize = LeU32(head, 4);
        riffs.push_back({head.substr(8, 4), at, riffSize});
        // The RIFF size does not count its own 8-byte header.
        const uint64_t end = at + 8 + riffSize;
        uint64_t c = at + 12;
        while (c + 8 <= end) {
            std::string ch = Read(c, 8);
            const std::string id = ch.substr(0, 4);
            const uint32_t sz = LeU32(ch, 4);
            if (id == "LIST")
                ch += Read(c + 8, 4);
            // A LIST's size includes its 4-byte type, so the contents start at c + 12 and are sz -
            // 4 bytes long.
            if (id == "LIST" && ch.substr(8, 4) == "hdrl")
                ParseHeaderList(c + 12, sz - 4);
            else if (id == "LIST" && ch.substr(8, 4) == "movi") {
                // Points at the letters "movi" in the first RIFF, not at the list's header.
                if (riffs.size() == 1)
                    firstMoviFourcc = c + 8;
                ParseMovi(c + 12, sz - 4);
            } else if (id == "idx1") {
                const std::string d = Read(c + 8, sz);
                for (size_t i = 0; i + 16 <= d.size(); i += 16)
                    idx1.push_back({d.substr(i, 4), LeU32(d, i + 4), LeU32(d, i + 8), LeU32(d, i + 12)});
            }
            // Chunks are padded to even length without counting the pad: a size of 5 moves on by 8
            // + 5 + 1 = 14.
            c += 8 + sz + (sz & 1);
        }
        at = end + (riffSize & 1);
    }
}

AviReader::~AviReader()
{
    if (file_)
        CloseHandle(file_);
}

// Sets the position on every call, so calls may come in any order. A size of 0 reads nothing and
// gives an empty string.
std::string AviReader::Read(uint64_t offset, uint32_t size) const
{
    std::string out(size, '\0');
    LARGE_INTEGER to;
    to.QuadPart = LONGLONG(offset);
    SetFilePointerEx(file_, to, nullptr, FILE_BEGIN);
    DWORD got = 0;
    if (size != 0 && (!ReadFile(file_, out.data(), size, &got, nullptr) || got != size))
        throw std::runtime_error("short read at " + std::to_string(offset));
    return out;
}

void AviReader::ParseHeaderList(uint64_t offset, uint32_t size)
{
    const std::string d = Read(offset, size);
    size_t at = 0;
    while (at + 8 <= d.size()) {
        const std::string id = d.substr(at, 4);
        const uint32_t sz = LeU32(d, at + 4);
        const std::string data = d.substr(at + 8, sz);
        if (id == "avih") {
            for (size_t i = 0; i + 4 <= data.size(); i += 4)
                avih.push_back(LeU32(data, i));
        } else if (id == "LIST" && data.substr(0, 4) == "strl") {
            AviStreamHeader s{};
            size_t p = 4;
            while (p + 8 <= data.size()) {
                const std::string cid = data.substr(p, 4);
                const uint32_t csz = LeU32(data, p + 4);
                const std::string c = data.substr(p + 8, csz);
                if (cid == "strh") {
                    s.fccType = c.substr(0, 4);
                    s.fccHandler = c.substr(4, 4);
                    s.dwFlags = LeU32(c, 8);
                    s.dwInitialFrames = LeU32(c, 16);
                    s.dwScale = LeU32(c, 20);
                    s.dwRate = LeU32(c, 24);
                    s.dwStart = LeU32(c, 28);
                    s.dwLength = LeU32(c, 32);
                    s.dwSuggestedBufferSize = LeU32(c, 36);
                    s.dwQuality = LeU32(c, 40);
                    s.dwSampleSize = LeU32(c, 44);
                    s.left = int16_t(LeU16(c, 48));
                    s.top = int16_t(LeU16(c, 50));
                    s.right = int16_t(LeU16(c, 52));
                    s.bottom = int16_t(LeU16(c, 54));
                } else if (cid == "strf") {
                    s.format.assign(c.begin(), c.end());
                } else if (cid == "indx" || cid == "JUNK") {
                    // JUNK is noted too, as it can hold the place of an index; whichever of the
                    // two comes last sets the id.
                    s.superIndexId = cid;
                    if (cid == "indx") {
                        const uint32_t n = LeU32(c, 4);
                        // Entries are 16 bytes from offset 24 on: an 8-byte position, a size and a
                        // duration. Entry 1 is thus read at 40, 48 and 52.
                        for (uint32_t i = 0; i < n; ++i)
                            s.superIndex.push_back({LeU64(c, 24 + 16 * i), LeU32(c, 32 + 16 * i), LeU32(c, 36 + 16 * i)});
                    }
                }
                p += 8 + csz + (csz & 1);
            }
            streams.push_back(s);
        } else if (id == "LIST" && data.substr(0, 4) == "odml") {
            hasOdml = true;
            // Offset 12 skips the list type "odml" and the 8-byte header of the first chunk inside
            // it.
            odmlTotalFrames = LeU32(data, 12);
        }
        at += 8 + sz + (sz & 1);
    }
}

// Reads just the 8-byte headers. The position kept is that of the header, so the data begins 8
// bytes later. Nested lists are not opened but recorded as one chunk.
void AviReader::ParseMovi(uint64_t offset, uint32_t size)
{
    uint64_t at = offset;
    const uint64_t end = offset + size;
    while (at + 8 <= end) {
        const std::string h = Read(at, 8);
        const uint32_t sz = LeU32(h, 4);
        moviChunks.push_back({h.substr(0, 4), at, sz});
        at += 8 + sz + (sz & 1);
    }
}

// Keeps file order, across all RIFFs.
std::vector<AviChunk> AviReader::Samples(const std::string& id) const
{
    std::vector<AviChunk> out;
    for (const AviChunk& c : moviChunks)
        if (c.id == id)
            out.push_back(c);
    return out;
}

} // namespace tarnix::test
