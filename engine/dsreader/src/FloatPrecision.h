// The x87 unit's state for the reader's arithmetic. Rates and times are
// computed in extended precision (64-bit mantissa), but threads that the
// platform starts run with 53-bit precision (Wine sets the control word to
// 0x27F in a new thread, as Windows does), so the streaming thread sets the
// precision it needs for the length of its work.
#pragma once

#include <cstdint>

namespace tarnix {

// Puts the x87 unit into its power-on state: all exceptions masked, 64-bit
// precision, rounding to nearest.
inline void ResetFloatingPoint() noexcept
{
    asm volatile("fninit");
}

// 64-bit precision for a scope; the caller's control word comes back after.
class TExtendedPrecision {
public:
    TExtendedPrecision() noexcept
    {
        asm volatile("fnstcw %0" : "=m"(saved_));
        uint16_t extended = static_cast<uint16_t>(saved_ | kPrecisionMask);
        asm volatile("fldcw %0" : : "m"(extended));
    }
    ~TExtendedPrecision() { asm volatile("fldcw %0" : : "m"(saved_)); }
    TExtendedPrecision(const TExtendedPrecision&) = delete;
    TExtendedPrecision& operator=(const TExtendedPrecision&) = delete;

private:
    // Bits 8 and 9 of the control word: 11 is 64-bit precision.
    static constexpr uint16_t kPrecisionMask = 0x0300;
    uint16_t saved_ = 0;
};

} // namespace tarnix
