// What the 32- and 64-bit codec tests share, with nothing of the engines in
// it (the 64-bit tests build it too): the handler code, the output formats,
// the stale fill of a test buffer, the expected picture in another output
// form, and the driver's entry point called directly.
#pragma once

#include <windows.h>
#include <vfw.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace tarnix::test {

inline constexpr DWORD kTrnx = mmioFOURCC('t', 'r', 'n', 'x');
// The stale pixel every test buffer starts with: pure green, which neither
// a frame of the tests nor an error picture contains (B, G, R).
inline constexpr uint8_t kStale[3] = {0x00, 0xFF, 0x00};

inline int64_t Stride(int width, int bitCount)
{
    return (int64_t(width) * bitCount / 8 + 3) / 4 * 4;
}

// A BI_RGB output format.
inline BITMAPINFOHEADER RgbFormat(int width, int height, int bitCount)
{
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = WORD(bitCount);
    header.biCompression = BI_RGB;
    header.biSizeImage = DWORD(Stride(width, bitCount) * (height < 0 ? -height : height));
    return header;
}

inline void FillStale(std::string& bits)
{
    for (size_t i = 0; i < bits.size(); ++i)
        bits[i] = char(kStale[i % 3]);
}

// The expected picture of another output form, from a plain-mode sample
// (24-bit bottom-up): rows reversed for top-down, pixels widened to 32 bits
// with a fourth byte of 0.
inline std::string ConvertPlain(const std::string& plain, int width, int height, int bitCount, bool topDown)
{
    const int64_t from = Stride(width, 24), to = Stride(width, bitCount);
    std::string out(size_t(to * height), '\0');
    for (int r = 0; r < height; ++r) {
        const int source = topDown ? height - 1 - r : r;
        for (int x = 0; x < width; ++x)
            std::memcpy(out.data() + size_t(r * to + x * (bitCount / 8)), plain.data() + size_t(source * from + x * 3),
                        3);
    }
    return out;
}

// The driver's entry point called directly, as the platform calls it, from
// a copy of the DLL.
class TDirectDriver {
public:
    explicit TDirectDriver(const std::wstring& path) : module_(LoadLibraryW(path.c_str()))
    {
        if (module_)
            proc_ = reinterpret_cast<DRIVERPROC>(reinterpret_cast<void*>(GetProcAddress(module_, "DriverProc")));
        if (proc_) {
            Send(0, DRV_LOAD, 0, 0);
            Send(0, DRV_ENABLE, 0, 0);
            session_ = DWORD_PTR(Send(0, DRV_OPEN, 0, 0));
        }
    }
    ~TDirectDriver()
    {
        if (proc_) {
            Send(session_, DRV_CLOSE, 0, 0);
            Send(0, DRV_DISABLE, 0, 0);
            Send(0, DRV_FREE, 0, 0);
        }
        if (module_)
            FreeLibrary(module_);
    }
    TDirectDriver(const TDirectDriver&) = delete;
    TDirectDriver& operator=(const TDirectDriver&) = delete;

    bool Loaded() const { return proc_ && session_; }
    LRESULT Send(DWORD_PTR id, UINT message, LPARAM p1, LPARAM p2) { return proc_(id, nullptr, message, p1, p2); }
    DWORD_PTR Open()
    {
        ICOPEN open{sizeof open, ICTYPE_VIDEO, kTrnx, 0, ICMODE_DECOMPRESS};
        return DWORD_PTR(Send(0, DRV_OPEN, 0, LPARAM(&open)));
    }
    // Decodes `record` (input format `in`) into a 24-bit bottom-up picture
    // of width × height that starts out stale.
    LRESULT Decode(DWORD_PTR id, BITMAPINFOHEADER in, const std::string& record, int width, int height,
                   std::string& picture)
    {
        BITMAPINFOHEADER out = RgbFormat(width, height, 24);
        picture.assign(out.biSizeImage, '\0');
        FillStale(picture);
        ICDECOMPRESS d{0, &in, const_cast<char*>(record.data()), &out, picture.data(), 0};
        return Send(id, ICM_DECOMPRESS, LPARAM(&d), sizeof d);
    }

private:
    HMODULE module_ = nullptr;
    DRIVERPROC proc_ = nullptr;
    DWORD_PTR session_ = 0;
};

} // namespace tarnix::test
