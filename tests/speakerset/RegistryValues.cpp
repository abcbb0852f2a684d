#include "RegistryValues.h"

#include "SpeakerStore.h"

#include <tarnix/UniqueHandle.h>

#include <sddl.h>

#include <cstdio>
#include <stdexcept>

namespace speakerset::test {

void PrintTo(const TRawValue& value, std::ostream* out)
{
    *out << "type " << value.type << " bytes [";
    for (unsigned char c : value.bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", c);
        *out << hex;
    }
    *out << " ]";
}

TRawValue DwordValue(std::uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return {REG_DWORD, bytes};
}

void SetAudioDecValue(HKEY root, const char* name, const TRawValue& value)
{
    tarnix::ScopedRegKey key;
    if (RegCreateKeyExA(root, kAudioDecKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr) !=
        ERROR_SUCCESS)
        throw std::runtime_error("cannot create the AudioDec key");
    if (RegSetValueExA(key.get(), name, 0, value.type, reinterpret_cast<const BYTE*>(value.bytes.data()),
                       static_cast<DWORD>(value.bytes.size())) != ERROR_SUCCESS)
        throw std::runtime_error(std::string("cannot set ") + name);
}

void SetAudioDecPair(HKEY root, std::uint32_t audio, std::uint32_t audioChan)
{
    SetAudioDecValue(root, kAudioValueName, DwordValue(audio));
    SetAudioDecValue(root, kAudioChanValueName, DwordValue(audioChan));
}

bool AudioDecKeyExists(HKEY root)
{
    tarnix::ScopedRegKey key;
    return RegOpenKeyExA(root, kAudioDecKeyPath, 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

std::optional<TRawValue> GetAudioDecValue(HKEY root, const char* name)
{
    tarnix::ScopedRegKey key;
    if (RegOpenKeyExA(root, kAudioDecKeyPath, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = REG_NONE, size = 0;
    if (RegQueryValueExA(key.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    TRawValue value{type, std::string(size, '\0')};
    if (RegQueryValueExA(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(value.bytes.data()), &size) !=
        ERROR_SUCCESS)
        throw std::runtime_error(std::string("cannot read ") + name);
    value.bytes.resize(size);
    return value;
}

namespace {

void SetKeyDacl(HKEY root, const char* path, const std::wstring& sddl)
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
        throw std::runtime_error("bad security descriptor");
    tarnix::ScopedRegKey key;
    LSTATUS status = RegOpenKeyExA(root, path, 0, WRITE_DAC, key.put());
    if (status == ERROR_SUCCESS)
        status = RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, sd);
    LocalFree(sd);
    if (status != ERROR_SUCCESS)
        throw std::runtime_error("cannot set the key's access rights");
}

// Full access for everyone: "Everyone" is WD, KA is KEY_ALL_ACCESS.
constexpr wchar_t kOpenToAll[] = L"D:(A;;KA;;;WD)";

} // namespace

TDeniedKeyAccess::TDeniedKeyAccess(HKEY root, const char* path, DWORD denied) : root_(root), path_(path)
{
    tarnix::ScopedRegKey key;
    if (RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr) !=
        ERROR_SUCCESS)
        throw std::runtime_error(std::string("cannot create ") + path);
    wchar_t sddl[64];
    swprintf(sddl, 64, L"D:(D;;0x%lx;;;WD)(A;;KA;;;WD)", denied);
    SetKeyDacl(root, path, sddl);
}

TDeniedKeyAccess::~TDeniedKeyAccess()
{
    try {
        SetKeyDacl(root_, path_.c_str(), kOpenToAll);
    } catch (const std::exception&) {
        // Left for the scratch key's own clean-up to report.
    }
}

std::vector<std::string> AudioDecValueNames(HKEY root)
{
    std::vector<std::string> names;
    tarnix::ScopedRegKey key;
    if (RegOpenKeyExA(root, kAudioDecKeyPath, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return names;
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD length = sizeof name;
        if (RegEnumValueA(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    return names;
}

} // namespace speakerset::test
