#include "SpeakerStore.h"

#include <tarnix/UniqueHandle.h>

namespace speakerset {

namespace {

// A value that is missing, cannot be read, is of another type or has a
// length other than a DWORD's counts as 0. The length matters: RegSetValueEx
// accepts REG_DWORD data of any size, and a short value would otherwise
// leave the rest of the number to chance.
std::uint32_t ReadDword(HKEY key, const char* name)
{
    DWORD type = REG_NONE;
    DWORD data = 0;
    DWORD size = sizeof data;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS)
        return 0;
    if (type != REG_DWORD || size != sizeof data)
        return 0;
    return data;
}

LONG WriteDword(HKEY key, const char* name, std::uint32_t value)
{
    const DWORD data = value;
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
}

} // namespace

TSpeakerPair TSpeakerStore::Read() const
{
    tarnix::ScopedRegKey key;
    if (RegOpenKeyExA(root_, kAudioDecKeyPath, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return kPairWhenKeyMissing;
    return {ReadDword(key.get(), kAudioValueName), ReadDword(key.get(), kAudioChanValueName)};
}

bool TSpeakerStore::Write(const TSpeakerPair& pair, TWriteFailure* failure) const
{
    TWriteFailure ignored;
    TWriteFailure& refused = failure != nullptr ? *failure : ignored;
    refused = TWriteFailure{};
    tarnix::ScopedRegKey key;
    refused.Error = RegCreateKeyExA(root_, kAudioDecKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                    nullptr, key.put(), nullptr);
    if (refused.Error != ERROR_SUCCESS)
        return false;
    // "AUDIO" goes first; when it cannot be set, "AUDIOCHAN" is left alone
    // rather than paired with an old "AUDIO".
    for (const auto& [name, value] : {std::pair{kAudioValueName, pair.audio},
                                      std::pair{kAudioChanValueName, pair.audioChan}}) {
        refused.Error = WriteDword(key.get(), name, value);
        if (refused.Error != ERROR_SUCCESS) {
            refused.ValueName = name;
            return false;
        }
        if (valueWritten_)
            valueWritten_(name);
    }
    return true;
}

std::wstring TSpeakerStore::KeyName() const
{
    // The path is ASCII.
    const std::string path = kAudioDecKeyPath;
    std::wstring name(path.begin(), path.end());
    return root_ == HKEY_LOCAL_MACHINE ? L"HKEY_LOCAL_MACHINE\\" + name : name;
}

} // namespace speakerset
