// Stand-ins for the codec library files: random bytes of a real codec's
// length, with chosen setting bytes at the settings' offsets.
#pragma once

#include "CodecSettings.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace codecprefs::test {

// Sizes in the range of the real codec libraries.
constexpr std::size_t kCodecFileSizes[kCodecCount] = {245760, 283648, 283648};

// `size` bytes from a fixed seed: the same seed gives the same bytes.
std::string RandomBytes(std::size_t size, unsigned seed);

// A codec file's bytes with `settings` placed at the offsets.
std::string CodecFileBytes(int codecIndex, const TCodecSettings& settings, unsigned seed = 1);

// The settings bytes found at the offsets of `bytes` (which must be long
// enough).
TCodecSettings SettingsIn(const std::string& bytes);

// Empty when a and b are the same bytes; otherwise where they first differ
// (short enough for a test's failure message).
std::string Difference(const std::string& a, const std::string& b);

// True when a and b have the same length and differ nowhere outside the
// four setting bytes; otherwise `where` names the first difference.
bool SameOutsideSettings(const std::string& a, const std::string& b, std::string& where);

} // namespace codecprefs::test
