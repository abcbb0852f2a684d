// The data-rate code: encoding, decoding, and that every rate the scroll
// bar can hold comes back unchanged.
#include "DataRateCode.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace codecprefs;

namespace {

struct Code {
    int e, n, lo;
};

// The encoder as first described: count down from the code of 6001 until
// the remainder (6000 - r, with r = Kbps - 1 below 4096) goes below zero,
// in exact binary fractions; then the low-range overrides. Kept here as an
// independent check of the closed form the program uses.
Code CountDown(int kbps)
{
    const int r = kbps < 4096 ? kbps - 1 : kbps;
    constexpr long long kOne = 1LL << 11;  // remainder and step in 1/2048 units
    long long remainder = (6000LL - r) * kOne;
    long long step = kOne;
    Code c{11, 7, 0x71};
    while (remainder >= 0) {
        if (--c.lo < 0) {
            c.lo = 255;
            if (--c.n < 0) {
                c.n = 15;
                --c.e;
                step = kOne >> (11 - c.e);
            }
        }
        remainder -= step;
    }
    static const int kTable[16] = {-1, -1, 0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 7};
    if (r < 32)
        c.lo = 0;
    if (r < 16)
        c.lo = kTable[r];
    return c;
}

std::string Hex2(int v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", v);
    return buf;
}

typeDataRate Encode(int kbps)
{
    typeDataRate rate;
    DataRateToBytes(kbps, rate);
    return rate;
}

} // namespace

TEST(DataRateToBytes, TellingRows)
{
    struct Row {
        int kbps;
        const char* low;
        const char* high;
    };
    const Row rows[] = {
        {3, "00", "07"},    {4, "01", "0F"},    {10, "01", "23"},   {16, "07", "2F"},   {17, "00", "30"},
        {32, "00", "3F"},   {33, "7F", "40"},   {100, "FF", "58"},  {1000, "3F", "8F"}, {3000, "6F", "A7"},
        {4095, "FD", "AF"}, {4096, "00", "B0"}, {6000, "70", "B7"},
    };
    for (const Row& row : rows) {
        typeDataRate rate = Encode(row.kbps);
        EXPECT_EQ(rate.LowHex, row.low) << row.kbps;
        EXPECT_EQ(rate.HighHex, row.high) << row.kbps;
    }
}

TEST(DataRateToBytes, MatchesTheCountdownForEveryRate)
{
    for (int kbps = kMinDataRate; kbps <= kMaxDataRate; ++kbps) {
        Code c = CountDown(kbps);
        typeDataRate rate = Encode(kbps);
        ASSERT_EQ(rate.LowHex, Hex2(c.lo)) << kbps;
        ASSERT_EQ(rate.HighHex, Hex2(c.e * 16 + c.n)) << kbps;
    }
}

TEST(DataRateToBytes, TakesRatesOutsideTheRangeAsTheNearerLimit)
{
    EXPECT_EQ(Encode(0).HighHex, Encode(3).HighHex);
    EXPECT_EQ(Encode(-5).LowHex, Encode(3).LowHex);
    EXPECT_EQ(Encode(7000).LowHex, "70");
    EXPECT_EQ(Encode(7000).HighHex, "B7");
}

// What is stored is read back in shortest hexadecimal form and decoded.
TEST(BytesToDataRate, GivesEveryEncodedRateBack)
{
    for (int kbps = kMinDataRate; kbps <= kMaxDataRate; ++kbps) {
        typeDataRate written = Encode(kbps);
        typeDataRate read{ShortHex(HexToByte(written.LowHex)), ShortHex(HexToByte(written.HighHex))};
        ASSERT_EQ(BytesToDataRate(read), kbps) << written.LowHex << " " << written.HighHex;
        ASSERT_EQ(BytesToDataRate(written), kbps);
    }
}

TEST(BytesToDataRate, DecodesForeignCodes)
{
    struct Row {
        const char* low;
        const char* high;
        int rate;
    };
    const Row rows[] = {
        {"70", "8C", 911},   {"0", "0", 3},       {"0", "C0", 8192},  {"FF", "FF", 65536 + 255 + 15 * 4096},
        {"FF", "7", 2 + 255 + 1}, {"80", "4F", 32 + 1 + 15 * 2 + 1}, {"0", "B0", 4096}, {"FF", "AF", 2048 + 127 + 1920 + 1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(BytesToDataRate({row.low, row.high}), row.rate) << row.low << " " << row.high;
}

TEST(BytesToDataRate, ReadsUnreadableFieldsAsZero)
{
    EXPECT_EQ(BytesToDataRate({"", ""}), 3);
    EXPECT_EQ(BytesToDataRate({"ZZ", "B0"}), 4096);
    EXPECT_EQ(BytesToDataRate({"10", "BG"}), 4096 + 16);  // n unreadable
    EXPECT_EQ(BytesToDataRate({"10", "GB"}), 2 + 16 + 1);   // e unreadable
}

TEST(ShortHex, IsShortestUpperCase)
{
    EXPECT_EQ(ShortHex(0), "0");
    EXPECT_EQ(ShortHex(7), "7");
    EXPECT_EQ(ShortHex(15), "F");
    EXPECT_EQ(ShortHex(16), "10");
    EXPECT_EQ(ShortHex(0xAB), "AB");
    EXPECT_EQ(HexToByte("ab"), 0xAB);
    EXPECT_EQ(HexToByte("7"), 7);
    EXPECT_EQ(HexToByte("1FF"), 0);
}
