#include "TCodecInstance.h"

#include "CodecMessages.h"
#include "CodecSettings.h"
#include "ErrorPicture.h"
#include "FailureText.h"
#include "OutputRows.h"
#include "PluginLocations.h"
#include "ReferenceRecord.h"
#include "TCheckedSource.h"
#include "TOpeningSources.h"

#include "pluginhost/ERXFileError.h"
#include "pluginhost/FilterText.h"

#include <tarnix/Error.h>
#include <tarnix/FloatingPoint.h>
#include <tarnix/Format.h>
#include <tarnix/LibraryLoading.h>
#include <tarnix/Path.h>
#include <tarnix/TextConversion.h>
#include <tarnix/Thread.h>
#include <tarnix/UniqueHandle.h>

#include <windows.h>
#include <vfw.h>

#include <algorithm>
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

// One check of a source on a thread of its own (TCodecInstance::Check),
// shared by the thread and the instance: an instance that stops waiting
// leaves it to the thread, which frees it (and closes the file) when the
// system answers at last.
struct TCheckJob {
    std::wstring Path;
    TNetworkPermission Network;
    TLock Lock;
    TCondition Done;
    bool Finished = false;
    std::unique_ptr<TCheckedSource> Result;  // null when the check raised
};

unsigned __stdcall RunCheck(void* argument)
{
    // A thread entry point: nothing may leave it.
    const std::unique_ptr<std::shared_ptr<TCheckJob>> holder(static_cast<std::shared_ptr<TCheckJob>*>(argument));
    TCheckJob& job = **holder;
    std::unique_ptr<TCheckedSource> result;
    try {
        result = std::make_unique<TCheckedSource>(job.Path, job.Network);
    } catch (...) {
    }
    job.Done.WakeAllAfter(job.Lock, [&] {
        job.Result = std::move(result);
        job.Finished = true;
    });
    return 0;
}

} // namespace

TCodecInstance::TCodecInstance(std::optional<TPluginPlaces> places, std::optional<TNetworkPermission> network,
                               std::optional<DWORD> openLimitMs)
    : places_(std::move(places)),
      network_(network ? std::move(*network) : NetworkPermission()),
      openLimitMs_(openLimitMs ? *openLimitMs : ServerTimeoutMs())
{
}

TCodecInstance::~TCodecInstance()
{
    if (!thread_)
        return;
    try {
        thread_->Run([&] {
            sources_.clear();
            list_.reset();
        });
    } catch (...) {
        // the list's and the files' destructors swallow the plug-ins' faults
    }
    thread_.reset();
}

void TCodecInstance::Close(TSource& source) noexcept
{
    source.Picture.reset();
    source.PictureFrame = -1;
    if (!source.File || !thread_)
        return;
    try {
        thread_->Run([&] { source.File.reset(); });
    } catch (...) {
    }
}

long TCodecInstance::Fail(const std::wstring& message, const TOutputLayout& layout, uint8_t* out)
{
    WriteErrorPicture(message, layout, out);
    return ICERR_ERROR;
}

TCodecInstance::TSource& TCodecInstance::SourceFor(const std::string& record)
{
    for (size_t i = 0; i < sources_.size(); ++i) {
        if (sources_[i]->Record == record) {
            std::rotate(sources_.begin(), sources_.begin() + ptrdiff_t(i), sources_.begin() + ptrdiff_t(i) + 1);
            return *sources_.front();
        }
    }
    if (sources_.size() >= kKeptSources) {
        Close(*sources_.back());
        sources_.pop_back();
    }
    auto source = std::make_unique<TSource>();
    source->Record = record;
    sources_.insert(sources_.begin(), std::move(source));
    TSource& opened = *sources_.front();
    try {
        const std::optional<std::wstring> path = RecordPathText(record);
        if (!path) {
            opened.Error = kMsgBadUtf8Path;
        } else {
            opened.Path = *path;
            Open(opened);
        }
    } catch (...) {
        // Out of memory, no thread: a half-made source is not kept (the
        // next frame would find neither a file nor a reason).
        Close(opened);
        sources_.erase(sources_.begin());
        throw;
    }
    return opened;
}

std::unique_ptr<TCheckedSource> TCodecInstance::Check(const std::wstring& path, std::wstring& error)
{
    if (openLimitMs_ == INFINITE)
        return std::make_unique<TCheckedSource>(path, network_);
    // In the player's process nothing else would end an open that hangs
    // (a network share that does not answer): the player's thread waits
    // for the check at most openLimitMs_.
    auto job = std::make_shared<TCheckJob>();
    job->Path = path;
    job->Network = network_;
    auto argument = std::make_unique<std::shared_ptr<TCheckJob>>(job);
    ScopedHandle thread = StartThread(&RunCheck, argument.get());
    argument.release();  // the thread's now
    std::unique_lock lock(job->Lock);
    if (!job->Done.WaitFor(lock, openLimitMs_, [&] { return job->Finished; })) {
        error = Format(kMsgSourceTimeout, {std::to_wstring(openLimitMs_), path});
        return nullptr;
    }
    if (!job->Result)
        error = Format(kMsgCannotOpen, {path});
    return std::move(job->Result);
}

void TCodecInstance::Open(TSource& source)
{
    const std::wstring& wide = source.Path;
    // Held until the plug-ins have opened the file by its name (the file
    // checked is the file opened).
    const std::unique_ptr<TCheckedSource> checkedSource = Check(wide, source.Error);
    if (!checkedSource)
        return;
    const TCheckedSource& checked = *checkedSource;
    if (!checked.Ok()) {
        source.Error = checked.Error();
        return;
    }
    TOpeningSources opening(checked.FullPath(), TOpeningSources::kWaitMs);
    if (!opening.Entered()) {
        source.Error = Format(kMsgOpeningLoop, {wide});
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
            source.File = list_->Open(checked.FullPath(), RX_KIND_VIDEO | RX_KIND_AUDIO);
        });
    } catch (const Error& error) {
        failure = error.Message();
    }
    if (!source.File) {
        // The list's own cannot-open text repeats the path (in Japanese).
        const bool plain = failure.empty() || failure == Format(kMsgCannotOpenFile, {filtertext::Trim(checked.FullPath())});
        source.Error = plain ? Format(kMsgCannotOpen, {wide}) : Format(kMsgCannotOpenWhy, {wide, failure});
        return;
    }
    if (!(source.File->Summary.StreamKinds & RX_KIND_VIDEO)) {
        source.Error = Format(kMsgNoVideo, {wide});
        Close(source);
        return;
    }
    try {
        source.Picture = std::make_unique<TPlainPicture>(source.File->Video);
    } catch (const Error&) {
        source.Error = Format(kMsgCannotOpen, {wide});  // a picture size no buffer can hold
        Close(source);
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

        TSource& source = SourceFor(record.Path);
        if (!source.Error.empty())
            return Fail(source.Error, layout, out);

        const TRX_VideoFormat& video = source.File->Video;
        if (video.Width != layout.Width || video.Height != layout.Height)
            return Fail(Format(kMsgWrongSize, {Size(video.Width, video.Height), Size(layout.Width, layout.Height), source.Path}),
                        layout, out);
        if (record.Frame >= video.FrameCount)
            return Fail(Format(kMsgPastEnd, {Number(record.Frame), source.Path, Number(video.FrameCount)}), layout, out);

        if (source.PictureFrame != record.Frame) {
            source.PictureFrame = -1;
            int32_t result = -1;
            std::wstring fault;
            try {
                if (source.File->Entry().IsLibrary()) {
                    // A plug-in library reads on the calling thread: handing
                    // each frame to the reader thread made a 720x480 frame
                    // take about four times as long (measured under Wine: a
                    // thread switch and the picture crossing between cores).
                    // The host resets the floating-point units around every
                    // read; the caller (another program) gets its own
                    // settings back.
                    TFloatingPointScope keep;
                    result = source.Picture->Read(*source.File, record.Frame);
                } else {
                    // The built-in DirectShow reader needs COM: its calls
                    // stay on the reader thread.
                    thread_->Run([&] { result = source.Picture->Read(*source.File, record.Frame); });
                }
            } catch (const Error& error) {
                fault = error.Message();  // a fault inside the plug-in
            }
            if (result != RX_OK) {
                const std::wstring message = Format(kMsgCannotRead, {Number(record.Frame), source.Path});
                return Fail(fault.empty() ? message : message + L" (" + fault + L")", layout, out);
            }
            source.PictureFrame = record.Frame;
        }
        WriteOutputRows(source.Picture->Data(), source.Picture->Stride(), layout, out);
        return ICERR_OK;
    } catch (const std::exception&) {
        // Out of memory and the like: still no stale picture.
        return Fail(InternalFailureText(std::current_exception()), layout, out);
    }
}

} // namespace tarnix::codec
