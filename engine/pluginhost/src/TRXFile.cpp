#include "TRXFile.h"

#include "ERXFileError.h"
#include "OpenFailureReason.h"
#include "PluginCall.h"
#include "SourceProperties.h"
#include "SoundTrackChoice.h"
#include "TRXPluginList.h"
#include "TRXPluginListItem.h"
#include <tarnix/FloatingPoint.h>
#include <tarnix/Format.h>

#include <algorithm>

namespace tarnix {

TRXFile::TRXFile(TRXPluginListItem& entry, std::wstring fileName, std::string ansiFileName, int soundTrack)
    : FileName(std::move(fileName)), AnsiFileName(std::move(ansiFileName)), SoundTrack(soundTrack), entry_(entry),
      owner_(entry.Owner())
{
    try {
        {
            std::lock_guard lock(owner_.Lock);
            entry_.Load();
            loaded_ = true;
            entries_ = entry_.Entries();
            entriesEx_ = entry_.EntriesEx();
        }

        // The plug-in's open, summary and formats run without the list's
        // lock: an open that never returns (a damaged file can stop a
        // platform parser) must not hold every other use of the list. The
        // library stays loaded meanwhile (the load above is counted).
        // A fault inside the plug-in's open counts as a refused open.
        TakeOpenedSourceProperties();  // nothing left over from an earlier open
        TakeOpenedSoundTracks();  // nothing left over from an earlier open
        SetOpenSoundTrack(SoundTrack);
        try {
            if (!entries_.OpenSource || tarnix::CallPlugin(entries_.OpenSource, AnsiFileName.c_str(), &handle_) != RX_OK)
                handle_ = nullptr;
        } catch (const tarnix::Error&) {
            handle_ = nullptr;
        }
        Properties = TakeOpenedSourceProperties();
        SetOpenSoundTrack(0);
        SoundTracks = TakeOpenedSoundTracks();
        const ERXFileError cannotOpen(tarnix::Format(kMsgCannotOpenFile, {FileName}));
        if (!handle_)
            throw cannotOpen;

        Summary.Size = RX_SIZE_SOURCE_SUMMARY;
        if (tarnix::CallPlugin(entries_.GetSourceSummary, handle_, &Summary) != RX_OK)
            throw cannotOpen;
        if (Summary.StreamKinds & RX_KIND_VIDEO) {
            Video.Size = RX_SIZE_VIDEO_FORMAT;
            if (tarnix::CallPlugin(entries_.GetStreamFormat, handle_, RX_KIND_VIDEO, static_cast<void*>(&Video)) != RX_OK)
                throw cannotOpen;
        }
        if (Summary.StreamKinds & RX_KIND_AUDIO) {
            Audio.Size = RX_SIZE_AUDIO_FORMAT;
            if (tarnix::CallPlugin(entries_.GetStreamFormat, handle_, RX_KIND_AUDIO, static_cast<void*>(&Audio)) != RX_OK)
                throw cannotOpen;
        }
        // A plug-in that knows no tracks serves its one sound stream, which
        // is the file's first: a later one it cannot give.
        const int tracks = !SoundTracks.empty() ? int(SoundTracks.size()) : (Summary.StreamKinds & RX_KIND_AUDIO) ? 1 : 0;
        if (SoundTrack != 0 && (SoundTrack < 0 || SoundTrack >= tracks)) {
            SetOpenFailureReason(NoSuchSoundTrackText(SoundTrack, tracks));
            throw cannotOpen;
        }
    } catch (...) {
        Close();
        throw;
    }
}

TRXFile::~TRXFile()
{
    std::lock_guard lock(owner_.Lock);
    Close();
    // Its last holder is gone: off the list's open files.
    auto& files = owner_.files_;
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const std::weak_ptr<TRXFile>& open) { return open.expired(); }),
                files.end());
}

void TRXFile::Close() noexcept
{
    std::lock_guard lock(owner_.Lock);
    if (handle_) {
        // The plug-in's close is called once per handle; its result and any
        // fault inside it are of no further use.
        try {
            tarnix::CallPlugin(entries_.CloseSource, handle_);
        } catch (...) {
        }
        handle_ = nullptr;
    }
    if (loaded_) {
        loaded_ = false;
        try {
            entry_.Unload();
        } catch (...) {
        }
    }
}

int32_t TRXFile::Read(uint32_t kind, void* request, uint32_t extra)
{
    tarnix::ResetFloatingPoint();
    TRX_Result result;
    TRX_ReadStreamEx readEx = nullptr;
    if (entriesEx_ && extra != 0)
        readEx = reinterpret_cast<TRX_ReadStreamEx>(tarnix::CallPlugin(entriesEx_, RX_EXT_READ));
    try {
        if (readEx)
            result = tarnix::CallPlugin(readEx, handle_, kind, request, extra);
        else
            result = tarnix::CallPlugin(entries_.ReadStream, handle_, kind, request);
    } catch (...) {
        tarnix::ResetFloatingPoint();
        throw;
    }
    tarnix::ResetFloatingPoint();
    return result;
}

void TRXFilePtr::reset() noexcept
{
    if (!file_)
        return;
    // The count drops under the lock, so that an Open of the same file
    // either shares the object or comes after its close.
    std::lock_guard lock(file_->Owner().Lock);
    file_.reset();
}

TRXFile* TRXFilePtr::release() noexcept
{
    if (!file_)
        return nullptr;
    TRXFile* file = file_.get();
    file->Owner().Keep(std::move(file_));
    return file;
}

} // namespace tarnix
