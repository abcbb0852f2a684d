#include "TCodecInstance.h"

#include "CodecMessages.h"
#include "ErrorPicture.h"
#include "FailureText.h"
#include "OutputRows.h"
#include "PluginLocations.h"
#include "ReferenceAviProbe.h"
#include "ReferenceRecord.h"
#include "SourcePath.h"
#include "TOpeningSources.h"

#include "pluginhost/ERXFileError.h"
#include "pluginhost/FilterText.h"

#include <tarnix/Error.h>
#include <tarnix/FloatingPoint.h>
#include <tarnix/Format.h>
#include <tarnix/LibraryLoading.h>
#include <tarnix/Path.h>
#include <tarnix/TextConversion.h>
#include <tarnix/UniqueHandle.h>

#include <windows.h>
#include <vfw.h>

#include <vector>

namespace tarnix {}
using namespace tarnix;

namespace tarnix::codec {

namespace {

std::wstring Number(int64_t n)
{
    return std::to_wstring(n);
}

std::wstring Size(int32_t width, int32_t height)
{
    return Number(width) + L"x" + Number(height);
}

// Whether the file at path starts as a reference AVI; false when it cannot
// be read (the plug-ins then say what is wrong with it).
bool IsReferenceAviFile(const std::wstring& path)
{
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    std::vector<uint8_t> head(kReferenceProbeBytes);
    DWORD got = 0;
    if (ReadFile(file.get(), head.data(), DWORD(head.size()), &got, nullptr) != TRUE)
        return false;
    return IsReferenceAvi(head.data(), got);
}

// Keeps every plug-in library of `list` in the process for good, as the
// codec itself stays (TCodecDriver). The list loads a library while one of
// its files is open and releases it after; a library with the static MinGW
// runtime leaves an event and a thread handle behind at each release
// (measured under Wine with the test-pattern plug-in: 2 handles per open of
// a source). Pinned, its loads and releases only count.
void KeepLibrariesLoaded(TRXPluginList& list)
{
    for (int i = 0; i < list.Count(); ++i) {
        const TRXPluginListItem& entry = list.Items(i);
        if (!entry.IsLibrary())
            continue;
        // The list's own way: a full path only, never a name looked up in
        // the current folder of the player.
        ScopedModule library = LoadPluginLibrary(entry.FileName());
        HMODULE pinned = nullptr;
        if (library)
            GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                               reinterpret_cast<const wchar_t*>(library.get()), &pinned);
    }
}

} // namespace

TCodecInstance::~TCodecInstance()
{
    if (!thread_)
        return;
    try {
        thread_->Run([&] {
            source_.reset();
            list_.reset();
        });
    } catch (...) {
        // the list's and the file's destructors swallow the plug-ins' faults
    }
    thread_.reset();
}

void TCodecInstance::CloseSource() noexcept
{
    picture_.reset();
    pictureFrame_ = -1;
    if (!source_ || !thread_)
        return;
    try {
        thread_->Run([&] { source_.reset(); });
    } catch (...) {
    }
}

long TCodecInstance::Fail(const std::wstring& message, const TOutputLayout& layout, uint8_t* out)
{
    WriteErrorPicture(message, layout, out);
    return ICERR_ERROR;
}

void TCodecInstance::Reopen(const std::string& path)
{
    CloseSource();
    havePath_ = true;
    path_ = path;
    openError_.clear();
    widePath_ = text::FromAnsi(path);
    const std::wstring& wide = widePath_;

    if (CheckSourcePath(path) != TPathVerdict::Ok) {
        openError_ = Format(kMsgBadPath, {wide});
        return;
    }
    // The converter's sources are files the user chose: a path that names
    // no file is not handed to the plug-ins (each would try it in turn, the
    // DirectShow reader for a tenth of a second).
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        openError_ = Format(kMsgCannotOpen, {wide});
        return;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        openError_ = Format(kMsgDirectory, {wide});
        return;
    }
    if (IsReferenceAviFile(wide)) {
        openError_ = Format(kMsgReferenceSource, {wide});
        return;
    }
    TOpeningSources opening(FullPath(wide), TOpeningSources::kWaitMs);
    if (!opening.Entered()) {
        openError_ = Format(kMsgOpeningLoop, {wide});
        return;
    }

    std::wstring failure;
    try {
        if (!thread_)
            thread_ = std::make_unique<TReaderThread>();
        thread_->Run([&] {
            if (!list_) {
                list_ = std::make_unique<TRXPluginList>(
                    CodecPluginListConfig(places_ ? *places_ : CurrentPluginPlaces()));
                KeepLibrariesLoaded(*list_);
            }
            source_ = list_->Open(wide, RX_KIND_VIDEO | RX_KIND_AUDIO);
        });
    } catch (const Error& error) {
        failure = error.Message();
    }
    if (!source_) {
        // The list's own cannot-open text repeats the path (in Japanese).
        const bool plain = failure.empty() || failure == Format(kMsgCannotOpenFile, {filtertext::Trim(wide)});
        openError_ = plain ? Format(kMsgCannotOpen, {wide}) : Format(kMsgCannotOpenWhy, {wide, failure});
        return;
    }
    if (!(source_->Summary.StreamKinds & RX_KIND_VIDEO)) {
        openError_ = Format(kMsgNoVideo, {wide});
        CloseSource();
        return;
    }
    try {
        picture_ = std::make_unique<TPlainPicture>(source_->Video);
    } catch (const Error&) {
        openError_ = Format(kMsgCannotOpen, {wide});  // a picture size no buffer can hold
        CloseSource();
    }
}

long TCodecInstance::Decompress(const TBitmapHeader& in, const uint8_t* data, const TOutputLayout& layout, uint8_t* out)
{
    std::lock_guard lock(lock_);
    try {
        const TReferenceRecord record = ParseReferenceRecord(data, in.SizeImage);
        switch (record.Status) {
        case TRecordStatus::Ok:
            break;
        case TRecordStatus::TooShort:
            return Fail(Format(kMsgRecordTooShort, {Number(in.SizeImage)}), layout, out);
        case TRecordStatus::PathPastEnd:
            return Fail(Format(kMsgPathPastEnd, {Number(record.PathLength), Number(in.SizeImage)}), layout, out);
        case TRecordStatus::NegativeFrame:
            return Fail(Format(kMsgNegativeFrame, {Number(record.Frame)}), layout, out);
        case TRecordStatus::EmptyPath:
            return Fail(kMsgEmptyPath, layout, out);
        }

        if (!havePath_ || record.Path != path_)
            Reopen(record.Path);
        if (!openError_.empty())
            return Fail(openError_, layout, out);

        const TRX_VideoFormat& video = source_->Video;
        if (video.Width != layout.Width || video.Height != layout.Height)
            return Fail(Format(kMsgWrongSize, {Size(video.Width, video.Height), Size(layout.Width, layout.Height), widePath_}),
                        layout, out);
        if (record.Frame >= video.FrameCount)
            return Fail(Format(kMsgPastEnd, {Number(record.Frame), widePath_, Number(video.FrameCount)}), layout, out);

        if (pictureFrame_ != record.Frame) {
            pictureFrame_ = -1;
            int32_t result = -1;
            std::wstring fault;
            try {
                if (source_->Entry().IsLibrary()) {
                    // A plug-in library reads on the calling thread: handing
                    // each frame to the reader thread made a 720x480 frame
                    // take about four times as long (measured under Wine: a
                    // thread switch and the picture crossing between cores).
                    // The host resets the floating-point units around every
                    // read; the caller (another program) gets its own
                    // settings back.
                    TFloatingPointScope keep;
                    result = picture_->Read(*source_, record.Frame);
                } else {
                    // The built-in DirectShow reader needs COM: its calls
                    // stay on the reader thread.
                    thread_->Run([&] { result = picture_->Read(*source_, record.Frame); });
                }
            } catch (const Error& error) {
                fault = error.Message();  // a fault inside the plug-in
            }
            if (result != RX_OK) {
                const std::wstring message = Format(kMsgCannotRead, {Number(record.Frame), widePath_});
                return Fail(fault.empty() ? message : message + L" (" + fault + L")", layout, out);
            }
            pictureFrame_ = record.Frame;
        }
        WriteOutputRows(picture_->Data(), picture_->Stride(), layout, out);
        return ICERR_OK;
    } catch (const std::exception&) {
        // Out of memory and the like: still no stale picture.
        return Fail(InternalFailureText(std::current_exception()), layout, out);
    }
}

} // namespace tarnix::codec
