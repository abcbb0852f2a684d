#include "OpenFailureReason.h"

namespace tarnix {

namespace {

thread_local std::wstring t_reason;

} // namespace

void SetOpenFailureReason(const std::wstring& reason) noexcept
{
    try {
        t_reason = reason;
    } catch (...) {
        // No room for the reason: the open fails without it.
    }
}

std::wstring TakeOpenFailureReason() noexcept
{
    std::wstring reason;
    reason.swap(t_reason);
    return reason;
}

} // namespace tarnix
