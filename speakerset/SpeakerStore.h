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

    // Opens the key for writing, creating it when missing, and sets "AUDIO"
    // and then "AUDIOCHAN" as 4-byte REG_DWORDs. Reports whether both were
    // set; the caller has nothing to show for a failure.
    bool Write(const TSpeakerPair& pair) const;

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
