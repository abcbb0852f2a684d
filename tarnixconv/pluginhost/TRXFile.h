// One source file opened through one plug-in. Made only by the plug-in
// list's Open, which hands it out in a TRXFilePtr; the list keeps it in its
// open files until the last holder gives it back.
#pragma once

#include "Tarnix.h"

#include <cstdint>
#include <string>

namespace tarnix {

class TRXPluginList;
class TRXPluginListItem;

class TRXFile {
public:
    // Opens fileName through entry (under the list's lock): loads the entry,
    // opens the source, reads its summary and stream formats. Raises
    // ERXFileError "ファイル %s は開けません" when the plug-in refuses; what
    // was obtained is given back first.
    TRXFile(TRXPluginListItem& entry, std::wstring fileName, std::string ansiFileName);
    ~TRXFile();

    TRXFile(const TRXFile&) = delete;
    TRXFile& operator=(const TRXFile&) = delete;

    // One read (a TRX_FrameRequest for video, a TRX_SampleRequest for audio).
    // The result is the plug-in's, 0 for success. A non-zero extra goes to
    // the plug-in's extended read when it has one. A fault inside the
    // plug-in raises tarnix::Error with the fault's description.
    int32_t Read(uint32_t kind, void* request, uint32_t extra);

    // What the open found; these never change afterwards.
    const std::wstring FileName;     // the path, trimmed
    const std::string AnsiFileName;  // the 8-bit path the plug-in was given
    TRX_SourceSummary Summary{};
    TRX_VideoFormat Video{};  // Size 0 unless the file has video
    TRX_AudioFormat Audio{};  // Size 0 unless the file has audio

    TRXPluginListItem& Entry() const { return entry_; }
    TRXPluginList& Owner() const { return owner_; }
    // Number of Open calls that returned this object and are not given back.
    int OpenCount = 0;

private:
    void Close() noexcept;

    TRXPluginListItem& entry_;
    TRXPluginList& owner_;
    bool loaded_ = false;
    TRX_PluginEntries entries_{};
    TRX_GetPluginFuncEx entriesEx_ = nullptr;
    TRX_Handle handle_ = nullptr;
};

// A holder of one open of a TRXFile. Move-only; dropping it gives the open
// back, and the object is destroyed with its last open.
class TRXFilePtr {
public:
    TRXFilePtr() = default;
    explicit TRXFilePtr(TRXFile* file) : file_(file) {}
    TRXFilePtr(TRXFilePtr&& other) noexcept : file_(other.file_) { other.file_ = nullptr; }
    TRXFilePtr& operator=(TRXFilePtr&& other) noexcept
    {
        if (this != &other) {
            reset();
            file_ = other.file_;
            other.file_ = nullptr;
        }
        return *this;
    }
    ~TRXFilePtr() { reset(); }

    TRXFile* get() const { return file_; }
    TRXFile* operator->() const { return file_; }
    TRXFile& operator*() const { return *file_; }
    explicit operator bool() const { return file_ != nullptr; }

    void reset() noexcept;
    // Stops holding without giving the open back (the list still frees the
    // object at its end).
    TRXFile* release() noexcept
    {
        TRXFile* f = file_;
        file_ = nullptr;
        return f;
    }

private:
    TRXFile* file_ = nullptr;
};

} // namespace tarnix
