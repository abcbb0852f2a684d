#include "AviFailure.h"

namespace tarnix {

namespace {

const wchar_t* NamedReason(uint32_t code)
{
    using namespace avi_error;
    switch (code) {
    case kDiskFull:
    case kHandleDiskFull:
        return kReasonDiskFull;
    case kAccessDenied:
        return kReasonAccessDenied;
    case kNotReady:
    case kBadNetPath:
    case kDeviceDoesNotExist:
    case kNetNameDeleted:
    case kNoSuchDevice:
    case kDeviceNotConnected:
    case kDeviceRemoved:
        return kReasonDeviceGone;
    default:
        return nullptr;
    }
}

} // namespace

std::wstring AviFailureText(const wchar_t* text, uint32_t code, const std::wstring& systemText)
{
    std::wstring out = text;
    if (code == 0)
        return out;
    std::wstring reason;
    if (const wchar_t* named = NamedReason(code)) {
        reason = named;
    } else {
        reason = systemText;
        while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L' ' ||
                                   reason.back() == L'.'))
            reason.pop_back();
    }
    if (!reason.empty())
        out += L": " + reason;
    return out;
}

} // namespace tarnix
