#include "CodecSettings.h"

#include <tarnix/UniqueHandle.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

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

std::wstring StringSetting(const wchar_t* name)
{
    ScopedRegKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return {};
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_MULTI_SZ) || size == 0)
        return {};
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
        return {};
    // A REG_MULTI_SZ's NULs separate its lines, as blanks do.
    std::wstring text(data.data(), std::min<size_t>(size / sizeof(wchar_t), data.size() - 1));
    for (wchar_t& c : text)
        if (c == L'\0')
            c = L' ';
    return text;
}

} // namespace

std::vector<std::wstring> ServerList(std::wstring_view text)
{
    std::vector<std::wstring> servers;
    std::wstring name;
    auto flush = [&] {
        if (!name.empty())
            servers.push_back(std::move(name));
        name.clear();
    };
    for (wchar_t c : text) {
        if (c == L';' || c == L',' || c == L' ' || c == L'\t' || c == L'\r' || c == L'\n')
            flush();
        else
            name += c;
    }
    flush();
    return servers;
}

TNetworkPermission NetworkPermission()
{
    TNetworkPermission permission;
    permission.AllowAll = Setting(kAllowNetworkValue).value_or(0) == 1;
    permission.Servers = ServerList(StringSetting(kAllowedServersValue));
    return permission;
}

bool InProcessChosen()
{
    return Setting(kInProcessValue).value_or(0) == 1;
}

DWORD ServerTimeoutMs()
{
    return std::max(Setting(kServerTimeoutValue).value_or(kDefaultServerTimeoutMs), kMinServerTimeoutMs);
}

} // namespace tarnix::codec
