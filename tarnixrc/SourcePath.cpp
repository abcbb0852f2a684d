#include "SourcePath.h"

#include <array>
#include <string>

namespace tarnix::codec {

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

char Upper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// The names that Windows maps to devices in every folder: the base name up
// to the first '.', without trailing blanks and colons, case ignored.
constexpr std::array<std::string_view, 7> kDeviceNames = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
// COM1..COM9 and LPT1..LPT9 (and the 0 forms that some versions reserve).
constexpr std::array<std::string_view, 2> kNumberedDevices = {"COM", "LPT"};

bool IsDeviceName(std::string_view component)
{
    const size_t dot = component.find('.');
    std::string base(component.substr(0, dot));
    while (!base.empty() && (base.back() == ' ' || base.back() == ':'))
        base.pop_back();
    for (char& c : base)
        c = Upper(c);
    if (base.empty())
        return false;
    for (std::string_view name : kDeviceNames)
        if (base == name)
            return true;
    for (std::string_view prefix : kNumberedDevices)
        if (base.size() == 4 && base.compare(0, 3, prefix) == 0 && base[3] >= '0' && base[3] <= '9')
            return true;
    return false;
}

} // namespace

TPathVerdict CheckSourcePath(std::string_view path)
{
    if (path.empty())
        return TPathVerdict::Empty;
    if (path.find('\0') != std::string_view::npos)
        return TPathVerdict::EmbeddedNul;
    // \\.\ and \\?\ (Win32 device and namespace prefixes), \??\ (the NT
    // object manager's), with either slash.
    if (path.size() >= 3 && IsSeparator(path[0])) {
        if (IsSeparator(path[1]) && (path[2] == '.' || path[2] == '?') && (path.size() == 3 || IsSeparator(path[3])))
            return TPathVerdict::DeviceNamespace;
        if (path.size() >= 4 && path[1] == '?' && path[2] == '?' && IsSeparator(path[3]))
            return TPathVerdict::DeviceNamespace;
    }
    // C:\dir\CON: and "C:\dir\CON " name the device too: trailing colons and
    // blanks are dropped before the last component is looked at.
    std::string_view trimmed = path;
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == ':'))
        trimmed.remove_suffix(1);
    const size_t last = trimmed.find_last_of("\\/:");
    const std::string_view component = last == std::string_view::npos ? trimmed : trimmed.substr(last + 1);
    if (IsDeviceName(component))
        return TPathVerdict::DeviceName;
    return TPathVerdict::Ok;
}

} // namespace tarnix::codec
