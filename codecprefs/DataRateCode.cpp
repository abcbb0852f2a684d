#include "DataRateCode.h"

#include <algorithm>
#include <array>

namespace codecprefs {

namespace {

// Rates from this one up are coded exactly with exponent 11; below it the
// code is the one just below the rate, and the decoder adds 1 back.
constexpr int kExactFrom = 4096;
constexpr int kExactExponent = 11;
constexpr int kFractionBits = 12;
constexpr int kFractionOne = 1 << kFractionBits;  // the implied leading one

// Below these values of r (Kbps - 1) the fraction's low byte is not taken
// from the code; the lowest rates use a small table instead.
constexpr int kLowByteZeroBelow = 32;
constexpr int kLowByteTableBelow = 16;
// lo for r = 2 .. 15.
constexpr std::array<std::uint8_t, 14> kLowRangeLo = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 7};

// Decoding factors by exponent: 2^(e-3) and 2^(11-e) rounded to the
// nearest integer (halves to even), the divisor cut to 8 bits and 0 read
// as 1, and 2^(e+1).
constexpr std::array<int, 16> kUnit = {0, 0, 0, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096};
constexpr std::array<int, 16> kDivisor = {1, 1, 1, 1, 128, 64, 32, 16, 8, 4, 2, 1, 1, 1, 1, 1};
constexpr std::array<int, 16> kBase = {2,    4,    8,    16,   32,   64,    128,   256,
                                       512, 1024, 2048, 4096, 8192, 16384, 32768, 65536};

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

char HexDigit(int value) { return "0123456789ABCDEF"[value & 0xF]; }

} // namespace

void DataRateToBytes(int Kbps, typeDataRate& Rate)
{
    Kbps = std::clamp(Kbps, kMinDataRate, kMaxDataRate);
    const int r = Kbps < kExactFrom ? Kbps - 1 : Kbps;

    // The largest code whose value lies below r + 1 (closed form of
    // counting down from the code of 6001).
    int e = kExactExponent;
    int fraction = Kbps - kExactFrom;
    if (Kbps < kExactFrom) {
        e = 0;
        while (Kbps > (1 << (e + 2)))
            ++e;
        fraction = Kbps * (1 << (kExactExponent - e)) - (kFractionOne + 1);
    }
    int n = fraction >> 8;
    int lo = fraction & 0xFF;

    if (r < kLowByteZeroBelow)
        lo = 0;
    if (r < kLowByteTableBelow)
        lo = kLowRangeLo[r - 2];  // r >= 2 since Kbps >= 3

    Rate.LowHex = {HexDigit(lo >> 4), HexDigit(lo)};
    Rate.HighHex = {HexDigit(e), HexDigit(n)};
}

int BytesToDataRate(const typeDataRate& Rate)
{
    const int lo = HexToByte(Rate.LowHex);
    const std::string high = Rate.HighHex.size() == 1 ? "0" + Rate.HighHex : Rate.HighHex;
    const int e = high.size() >= 1 ? std::max(HexDigitValue(high[0]), 0) : 0;
    const int n = high.size() >= 2 ? std::max(HexDigitValue(high[1]), 0) : 0;

    int v = kBase[e] + lo / kDivisor[e] + n * kUnit[e];
    if (v < kExactFrom)
        ++v;
    return v;
}

std::string ShortHex(std::uint8_t value)
{
    if (value < 16)
        return {HexDigit(value)};
    return {HexDigit(value >> 4), HexDigit(value)};
}

std::uint8_t HexToByte(const std::string& text)
{
    if (text.empty() || text.size() > 2)
        return 0;
    int value = 0;
    for (char c : text) {
        int d = HexDigitValue(c);
        if (d < 0)
            return 0;
        value = value * 16 + d;
    }
    return static_cast<std::uint8_t>(value);
}

} // namespace codecprefs
