#include "SourcePath.h"

#include <array>
#include <cwctype>

namespace tarnix::codec {

namespace {

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool IsAsciiLetter(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

bool IsAsciiDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

wchar_t Upper(wchar_t c)
{
    return wchar_t(std::towupper(wint_t(c)));
}

bool SameText(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

// The names that Windows maps to devices in every folder. CLOCK$ is only
// a device on old systems; refusing it costs nothing.
constexpr std::array<std::wstring_view, 7> kDeviceNames = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$",
                                                          L"CLOCK$"};
// COM and LPT with one digit; the system takes the superscript digits
// ¹ ² ³ (U+00B9, U+00B2, U+00B3) as digits there too.
constexpr std::array<std::wstring_view, 2> kNumberedDevices = {L"COM", L"LPT"};
constexpr std::array<wchar_t, 3> kSuperscriptDigits = {L'\u00B9', L'\u00B2', L'\u00B3'};

bool IsDeviceDigit(wchar_t c)
{
    if (IsAsciiDigit(c))
        return true;
    for (wchar_t s : kSuperscriptDigits)
        if (c == s)
            return true;
    return false;
}

// A URL scheme (RFC 3986): a letter, then letters, digits, '+', '-' or
// '.'. One letter is a drive, so a scheme has two characters or more.
bool IsScheme(std::wstring_view head)
{
    if (head.size() < 2 || !IsAsciiLetter(head[0]))
        return false;
    for (wchar_t c : head)
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != L'+' && c != L'-' && c != L'.')
            return false;
    return true;
}

// The verdict on the components of `rest` (what follows a path's root):
// a device name in any component or any part of one between colons, else
// a stream when there is a colon at all.
TPathVerdict CheckComponents(std::wstring_view rest)
{
    bool colon = false;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = start;
        while (end < rest.size() && !IsSeparator(rest[end]))
            ++end;
        const std::wstring_view component = rest.substr(start, end - start);
        size_t part = 0;
        while (part <= component.size()) {
            size_t stop = component.find(L':', part);
            if (stop == std::wstring_view::npos)
                stop = component.size();
            else
                colon = true;
            if (IsDeviceName(component.substr(part, stop - part)))
                return TPathVerdict::DeviceName;
            part = stop + 1;
        }
        start = end + 1;
    }
    return colon ? TPathVerdict::Stream : TPathVerdict::Ok;
}

// The component of `path` that starts at `at`, up to the next separator.
std::wstring_view ComponentAt(std::wstring_view path, size_t at)
{
    if (at >= path.size())
        return {};
    size_t end = at;
    while (end < path.size() && !IsSeparator(path[end]))
        ++end;
    return path.substr(at, end - at);
}

TPathDecision Decision(TPathVerdict verdict, std::wstring_view server = {})
{
    return {verdict, std::wstring(server)};
}

// \\server\share\... (the two leading separators already seen).
TPathDecision CheckUnc(std::wstring_view path, const TNetworkPermission& network)
{
    constexpr size_t kServerAt = 2;
    const std::wstring_view server = ComponentAt(path, kServerAt);
    const size_t shareAt = kServerAt + server.size() + 1;
    const std::wstring_view share = ComponentAt(path, shareAt);
    if (server.empty() || share.empty())
        return Decision(TPathVerdict::Relative);  // \\\x, \\server alone: no share, no file
    const TPathVerdict rest = CheckComponents(path.substr(shareAt));
    if (rest != TPathVerdict::Ok)
        return Decision(rest, server);
    if (server.find(L':') != std::wstring_view::npos)
        return Decision(TPathVerdict::Stream, server);
    if (!ServerAllowed(server, network))
        return Decision(TPathVerdict::Network, server);
    return Decision(TPathVerdict::Ok, server);
}

} // namespace

bool IsDeviceName(std::wstring_view name)
{
    // The base name up to the first '.', without trailing blanks.
    std::wstring_view base = name.substr(0, name.find(L'.'));
    while (!base.empty() && base.back() == L' ')
        base.remove_suffix(1);
    for (std::wstring_view device : kDeviceNames)
        if (SameText(base, device))
            return true;
    for (std::wstring_view prefix : kNumberedDevices)
        if (base.size() == prefix.size() + 1 && SameText(base.substr(0, prefix.size()), prefix) &&
            IsDeviceDigit(base.back()))
            return true;
    return false;
}

bool ServerAllowed(std::wstring_view server, const TNetworkPermission& network)
{
    if (network.AllowAll)
        return true;
    for (const std::wstring& allowed : network.Servers)
        if (!allowed.empty() && SameText(server, allowed))
            return true;
    return false;
}

TPathDecision CheckSourcePath(std::wstring_view path, const TNetworkPermission& network)
{
    if (path.empty())
        return Decision(TPathVerdict::Empty);
    if (path.find(L'\0') != std::wstring_view::npos)
        return Decision(TPathVerdict::EmbeddedNul);

    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        // \\.\ and \\?\ (the Win32 device and namespace prefixes).
        if (path.size() >= 3 && (path[2] == L'.' || path[2] == L'?') && (path.size() == 3 || IsSeparator(path[3]))) {
            // \\?\UNC\server\share: a network path in namespace form. The
            // server is named when the user did not allow it; allowed, the
            // form is still refused (the plain UNC path is the way).
            constexpr size_t kUncAt = 4;
            const std::wstring_view unc = ComponentAt(path, kUncAt);
            if (SameText(unc, L"UNC")) {
                const std::wstring_view server = ComponentAt(path, kUncAt + unc.size() + 1);
                if (!server.empty() && !ServerAllowed(server, network))
                    return Decision(TPathVerdict::Network, server);
            }
            return Decision(TPathVerdict::DeviceNamespace);
        }
        return CheckUnc(path, network);
    }
    // \??\ (the NT object manager's own prefix).
    if (path.size() >= 4 && IsSeparator(path[0]) && path[1] == L'?' && path[2] == L'?' && IsSeparator(path[3]))
        return Decision(TPathVerdict::DeviceNamespace);

    const size_t colon = path.find(L':');
    if (colon != std::wstring_view::npos) {
        const std::wstring_view head = path.substr(0, colon);
        if (head.find_first_of(L"\\/") == std::wstring_view::npos) {
            if (IsDeviceName(head))
                return Decision(TPathVerdict::DeviceName);  // COM1:, nul.txt:
            if (IsScheme(head))
                return Decision(TPathVerdict::Url);
        }
        if (colon == 1 && IsAsciiLetter(path[0])) {
            constexpr size_t kRootBytes = 3;  // C:\ .
            const bool rooted = path.size() >= kRootBytes && IsSeparator(path[2]);
            const TPathVerdict rest = CheckComponents(path.substr(rooted ? kRootBytes : 2));
            if (rest == TPathVerdict::DeviceName || (rooted && rest != TPathVerdict::Ok))
                return Decision(rest);
            // C:file is relative to the drive's current folder.
            return Decision(rooted ? TPathVerdict::Ok : TPathVerdict::Relative);
        }
    }
    // Anything else is relative: to the current folder (file.avi), to the
    // current drive (\file.avi), or no path at all.
    const TPathVerdict rest = CheckComponents(path);
    return Decision(rest == TPathVerdict::DeviceName ? rest : TPathVerdict::Relative);
}

} // namespace tarnix::codec
