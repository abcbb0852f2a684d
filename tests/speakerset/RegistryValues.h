// Setting up and reading back the decoder's key below a scratch root, byte
// for byte, for the speaker tool's tests.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace speakerset::test {

struct TRawValue {
    DWORD type = REG_NONE;
    std::string bytes;

    friend bool operator==(const TRawValue&, const TRawValue&) = default;
};

// Type and bytes in hex, for failure messages.
void PrintTo(const TRawValue& value, std::ostream* out);

// A REG_DWORD of 4 bytes, as the decoder keeps its values.
TRawValue DwordValue(std::uint32_t value);

// Creates SOFTWARE\InterVideo\Common\AudioDec below `root` (when missing)
// and sets one value in it.
void SetAudioDecValue(HKEY root, const char* name, const TRawValue& value);
void SetAudioDecPair(HKEY root, std::uint32_t audio, std::uint32_t audioChan);

bool AudioDecKeyExists(HKEY root);
// A value of the key; none when the key or the value is missing.
std::optional<TRawValue> GetAudioDecValue(HKEY root, const char* name);
// While it lives, the key `path` below `root` (created when missing) denies
// `denied` rights to everyone, as the machine's key does to a user without administrator
// rights; afterwards the key is open to all again, so that it can be
// removed.
class TDeniedKeyAccess {
public:
    TDeniedKeyAccess(HKEY root, const char* path, DWORD denied);
    ~TDeniedKeyAccess();
    TDeniedKeyAccess(const TDeniedKeyAccess&) = delete;
    TDeniedKeyAccess& operator=(const TDeniedKeyAccess&) = delete;

private:
    HKEY root_;
    std::string path_;
};

// Every value name of the key, in the registry's enumeration order.
std::vector<std::string> AudioDecValueNames(HKEY root);

} // namespace speakerset::test
