#include "CodecSettings.h"

#include <tarnix/UniqueHandle.h>

#include <algorithm>
#include <optional>

namespace tarnix::codec {

namespace {

std::optional<DWORD> Setting(const wchar_t* name)
{
    ScopedRegKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0, value = 0, size = sizeof value;
    if (RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        return std::nullopt;
    return value;
}

} // namespace

bool InProcessChosen()
{
    return Setting(kInProcessValue).value_or(0) == 1;
}

DWORD ServerTimeoutMs()
{
    return std::max(Setting(kServerTimeoutValue).value_or(kDefaultServerTimeoutMs), kMinServerTimeoutMs);
}

} // namespace tarnix::codec
