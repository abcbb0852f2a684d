// The data-rate code that the codecs keep at offset 2757 of their files:
// two bytes, low byte first, standing for 2^(e+1) * (1 + (256*n + lo)/4096)
// with a 4-bit exponent e and a 12-bit fraction (n = its top 4 bits).
// The window exchanges the code with this module as two hexadecimal texts,
// which is how the codec settings have always been converted here.
#pragma once

#include <cstdint>
#include <string>

namespace codecprefs {

// Limits of the data-rate scroll bar, in kilobits per second.
constexpr int kMinDataRate = 3;
constexpr int kMaxDataRate = 6000;

// The two bytes of a data-rate code as upper-case hexadecimal digits.
struct typeDataRate {
    std::string LowHex;   // the byte at offset 2757 (lo)
    std::string HighHex;  // the byte at offset 2758: exponent digit, then fraction digit
};

// Encodes Kbps (3 to 6000; anything outside is taken as the nearer limit)
// into the code whose decoding by BytesToDataRate gives Kbps back. Always
// fills LowHex and HighHex with two digits each.
void DataRateToBytes(int Kbps, typeDataRate& Rate);

// Decodes the two hexadecimal fields into a data rate (which may lie above
// 6000 for codes written by something else). A field that cannot be read
// counts as 0.
int BytesToDataRate(const typeDataRate& Rate);

// A byte in its shortest upper-case hexadecimal form: 7 -> "7", 171 -> "AB".
std::string ShortHex(std::uint8_t value);

// The byte that a LowHex or HighHex text stands for (0 when it is not one
// or two hexadecimal digits).
std::uint8_t HexToByte(const std::string& text);

} // namespace codecprefs
