// The floating-point units' state (the x87 control word and the SSE
// control register) across code that is not ours: plug-ins, decoders and,
// inside a player, the player itself. Outside code may leave any precision,
// rounding or unmasked exception behind, and our arithmetic (rates and
// times in extended precision) depends on the x87 settings.
#pragma once

#include <cstdint>

namespace tarnix {

// Puts both units into their power-on state: every exception masked and
// pending ones cleared, 64-bit x87 precision, rounding to nearest, no
// flush-to-zero.
inline void ResetFloatingPoint() noexcept
{
    constexpr uint32_t kDefaultSse = 0x1F80;  // every exception masked, round to nearest
    asm volatile("fninit");
    asm volatile("ldmxcsr %0" : : "m"(kDefaultSse));
}

// The floating-point scope: keeps the state of the thread that makes it
// and gives it back, pending x87 exceptions cleared, when it ends, whatever
// ran in between.
class TFloatingPointScope {
public:
    TFloatingPointScope() noexcept
    {
        asm volatile("fnstcw %0" : "=m"(control_));
        asm volatile("stmxcsr %0" : "=m"(sse_));
    }
    ~TFloatingPointScope()
    {
        asm volatile("fnclex");
        asm volatile("fldcw %0" : : "m"(control_));
        asm volatile("ldmxcsr %0" : : "m"(sse_));
    }
    TFloatingPointScope(const TFloatingPointScope&) = delete;
    TFloatingPointScope& operator=(const TFloatingPointScope&) = delete;

private:
    uint16_t control_ = 0;
    uint32_t sse_ = 0;
};

// 64-bit x87 precision for a scope, the rest of the state as it was; the
// scope gives the whole state back when it ends. Threads that the platform
// starts run with 53-bit precision (Wine sets the control word to 0x27F in
// a new thread, as Windows does).
class TExtendedPrecision : private TFloatingPointScope {
public:
    TExtendedPrecision() noexcept
    {
        uint16_t control = 0;
        asm volatile("fnstcw %0" : "=m"(control));
        control = static_cast<uint16_t>(control | kPrecisionMask);
        asm volatile("fldcw %0" : : "m"(control));
    }

private:
    // Bits 8 and 9 of the control word: 11 is 64-bit precision.
    static constexpr uint16_t kPrecisionMask = 0x0300;
};

} // namespace tarnix
