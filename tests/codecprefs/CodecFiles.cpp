#include "CodecFiles.h"

#include <random>

namespace codecprefs::test {

std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(byte(random));
    return bytes;
}

std::string CodecFileBytes(int codecIndex, const TCodecSettings& settings, unsigned seed)
{
    std::string bytes = RandomBytes(kCodecFileSizes[codecIndex], seed * 7 + codecIndex);
    bytes[kDataRateOffset] = static_cast<char>(settings.DataRateLow);
    bytes[kDataRateOffset + 1] = static_cast<char>(settings.DataRateHigh);
    bytes[kCompressionOffset] = static_cast<char>(settings.Compression);
    bytes[kKeyFrameOffset] = static_cast<char>(settings.KeyFrame);
    return bytes;
}

TCodecSettings SettingsIn(const std::string& bytes)
{
    TCodecSettings s;
    s.DataRateLow = static_cast<std::uint8_t>(bytes.at(kDataRateOffset));
    s.DataRateHigh = static_cast<std::uint8_t>(bytes.at(kDataRateOffset + 1));
    s.Compression = static_cast<std::uint8_t>(bytes.at(kCompressionOffset));
    s.KeyFrame = static_cast<std::uint8_t>(bytes.at(kKeyFrameOffset));
    return s;
}

std::string Difference(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return "offset " + std::to_string(i);
    }
    return {};
}

bool SameOutsideSettings(const std::string& a, const std::string& b, std::string& where)
{
    if (a.size() != b.size()) {
        where = "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i == kDataRateOffset || i == kDataRateOffset + 1 || i == kCompressionOffset || i == kKeyFrameOffset)
            continue;
        if (a[i] != b[i]) {
            where = "offset " + std::to_string(i);
            return false;
        }
    }
    return true;
}

} // namespace codecprefs::test
