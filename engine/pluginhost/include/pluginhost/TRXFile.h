// One source file opened through one plug-in. Made only by the plug-in
// list's Open, which hands it out in a TRXFilePtr, a counted handle: every
// Open of the same file shares the object, and the last holder to give it
// back closes it and takes it off the list's open files.
#pragma once

#include "SourceProperties.h"
#include "Tarnix.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarnix {

class TRXPluginList;
class TRXPluginListItem;

class TRXFile : public std::enable_shared_from_this<TRXFile> {
public:
    // Opens fileName through entry: loads the entry (under the list's lock),
    // opens the source, reads its summary and stream formats (without it). Raises
    // ERXFileError "ファイル %s は開けません" when the plug-in refuses; what
    // was obtained is given back first. `soundTrack` is the file's sound
    // track to serve (0 the first; see SoundTrackChoice.h): a file without
    // that track is refused the same way, with NoSuchSoundTrackText left as
    // the open's failure reason.
    TRXFile(TRXPluginListItem& entry, std::wstring fileName, std::string ansiFileName, int soundTrack = 0);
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
    // What a plug-in built into the program said beyond the formats
    // (SourceProperties.h); nothing known for a library plug-in.
    TSourceProperties Properties;
    const int SoundTrack;     // the sound track served, 0 the first
    // The descriptions of the file's sound tracks, in their order, when the
    // plug-in knows them (the built-in reader); empty otherwise (a source
    // of one sound stream at most).
    std::vector<std::wstring> SoundTracks;

    TRXPluginListItem& Entry() const { return entry_; }
    TRXPluginList& Owner() const { return owner_; }
    // Number of Open calls that returned this object and are not given back.
    int OpenCount() const { return static_cast<int>(weak_from_this().use_count()); }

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
// back, and the object is closed with its last open. Holders are given back
// (or released) before their list ends.
class TRXFilePtr {
public:
    TRXFilePtr() = default;
    TRXFilePtr(TRXFilePtr&& other) noexcept = default;
    TRXFilePtr& operator=(TRXFilePtr&& other) noexcept
    {
        if (this != &other) {
            reset();
            file_ = std::move(other.file_);
        }
        return *this;
    }
    ~TRXFilePtr() { reset(); }

    TRXFile* get() const { return file_.get(); }
    TRXFile* operator->() const { return file_.get(); }
    TRXFile& operator*() const { return *file_; }
    explicit operator bool() const { return file_ != nullptr; }

    // Gives the open back, under the list's lock.
    void reset() noexcept;
    // Stops holding without giving the open back: the list keeps it, and
    // the file stays open until the list ends.
    TRXFile* release() noexcept;

private:
    friend class TRXPluginList;
    explicit TRXFilePtr(std::shared_ptr<TRXFile> file) noexcept : file_(std::move(file)) {}

    std::shared_ptr<TRXFile> file_;
};

} // namespace tarnix
