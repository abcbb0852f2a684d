// The codec files themselves: where they are, whether they exist, and the
// transfer of the four setting bytes. Every call opens, uses and closes its
// file; nothing stays open between calls.
#pragma once

#include "CodecSettings.h"

#include <array>
#include <cstdint>
#include <string>

namespace codecprefs {

struct typeCodecInfo {
    std::string Path;  // full path of the codec file (ANSI code page)
};

class TCodecStore {
public:
    // CodecFiles := directory, one backslash and each codec's file name.
    void BuildCodecFiles(const std::string& directory);
    const std::array<typeCodecInfo, kCodecCount>& CodecFiles() const { return codecFiles_; }

    // True when the codec's path names an existing file (not a directory).
    bool CodecExists(int codecIndex) const;

    // Both transfers open the file for reading and writing with read and
    // write sharing, existing files only, so a file the user may not change
    // is not read either. They return true when the file was opened, every
    // byte was moved and the file was closed without error. A file shorter
    // than kMinCodecFileSize is left alone (false). Read fills `settings`
    // only on success; a failed Write leaves written what it wrote.
    // `systemError`, when given, gets the system's error code of the call
    // that failed a Write (the open, a write, the close), 0 when none did
    // (success, a short file, an index out of range).
    bool Read(int codecIndex, TCodecSettings& settings) const;
    bool Write(int codecIndex, const TCodecSettings& settings, std::uint32_t* systemError = nullptr) const;

private:
    std::array<typeCodecInfo, kCodecCount> codecFiles_;
};

// Whether a failed Write with this system error code is shown to the user:
// every refusal (access denied, a sharing violation, a full disk) is, a
// codec file that is not there is not (nothing to write to).
bool IsReportedWriteError(std::uint32_t systemError);

// The Windows system directory (empty if it cannot be had).
std::string SystemDirectory();

} // namespace codecprefs
