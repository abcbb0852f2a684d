// The decoder's speaker setting in the registry: the two REG_DWORD values
// "AUDIO" and "AUDIOCHAN" under SOFTWARE\InterVideo\Common\AudioDec.
//
// Every registry access of the program goes through this class, and the
// root key it works under is passed in: the program uses
// HKEY_LOCAL_MACHINE, tests a scratch key of their own.
#pragma once

#include "SpeakerChoices.h"

#include <windows.h>

#include <functional>
#include <string>

namespace speakerset {

class TSpeakerStore {
public:
    // Told the name of each value right after the store has set it; tests
    // use it to look at the key between the two writes.
    using TValueWrittenHook = std::function<void(const char* valueName)>;

    explicit TSpeakerStore(HKEY root = HKEY_LOCAL_MACHINE) noexcept : root_(root) {}

    // The stored pair. A key that cannot be opened for reading (missing, or
    // access denied) reads as kPairWhenKeyMissing; a value that is missing,
    // unreadable, not a REG_DWORD or not 4 bytes long reads as 0.
    TSpeakerPair Read() const;

    // What refused a Write: the registry's result, and the value whose
    // setting failed (null when the key itself could not be opened or made).
    struct TWriteFailure {
        LONG Error = ERROR_SUCCESS;
        const char* ValueName = nullptr;
    };

    // Opens the key for writing, creating it when missing, and sets "AUDIO"
    // and then "AUDIOCHAN" as 4-byte REG_DWORDs. Reports whether both were
    // set, and when not, in `failure` (if given) what refused it.
    bool Write(const TSpeakerPair& pair, TWriteFailure* failure = nullptr) const;

    // The key's name as a user finds it in the registry editor:
    // "HKEY_LOCAL_MACHINE\SOFTWARE\InterVideo\Common\AudioDec" for the
    // machine's root, the path below the root for any other.
    std::wstring KeyName() const;

    void SetValueWrittenHook(TValueWrittenHook hook) { valueWritten_ = std::move(hook); }

    HKEY Root() const noexcept { return root_; }

private:
    HKEY root_;
    TValueWrittenHook valueWritten_;
};

// Where the decoder keeps its setting, below the root key.
inline constexpr char kAudioDecKeyPath[] = "SOFTWARE\\InterVideo\\Common\\AudioDec";
inline constexpr char kAudioValueName[] = "AUDIO";
inline constexpr char kAudioChanValueName[] = "AUDIOCHAN";

} // namespace speakerset
