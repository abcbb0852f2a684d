#include "TRXPluginListItem.h"

#include "ERXFileError.h"
#include "FilterText.h"
#include "PluginCall.h"
#include "TRXPluginList.h"

#include <tarnix/LibraryLoading.h>
#include <tarnix/Path.h>
#include <tarnix/TextConversion.h>

namespace tarnix {

namespace {

template <class Fn>
Fn Export(HMODULE module, const char* name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

} // namespace

TRXPluginListItem::TRXPluginListItem(TRXPluginList& owner, std::wstring path)
    : owner_(owner), isLibrary_(true), fileName_(std::move(path))
{
}

TRXPluginListItem::TRXPluginListItem(TRXPluginList& owner, const TRX_PluginClass& record, int priority)
    : owner_(owner), isLibrary_(false), classRecord_(record), priority_(priority)
{
}

TRXPluginListItem::~TRXPluginListItem()
{
    std::lock_guard lock(owner_.Lock);
    library_.reset();
}

void TRXPluginListItem::Load()
{
    std::lock_guard lock(owner_.Lock);
    if (isLibrary_)
        LoadLibraryEntry();
    else
        LoadClassEntry();
    ++loadCount_;
    if (patterns_.empty())
        patterns_ = tarnix::filtertext::ParsePatterns(text::FromAnsiField(summary_.FileFilter));
}

void TRXPluginListItem::LoadLibraryEntry()
{
    if (library_)
        return;
    // Only a full path is loaded: a relative name (a registry value such as
    // "planted.rxp") would be looked up in the current folder, which may be
    // anyone's downloads. The entry stays in the list with this note as its
    // LastError, like a library that fails to load.
    if (!IsAbsoluteOnDriveOrShare(fileName_))
        throw ERXFileError(kMsgPluginPathNotFull);
    library_ = LoadPluginLibrary(fileName_);
    if (!library_)
        throw ERXFileError(kMsgCannotLoadFile);
    try {
        HMODULE module = library_.get();
        summary_.Size = RX_SIZE_PLUGIN_SUMMARY;
        auto info = Export<TRX_GetPluginInfo>(module, "rxGetPluginInfo");
        if (!info || tarnix::CallPlugin(info, &summary_) != RX_OK)
            throw ERXFileError(kMsgPluginUnavailable);
        entries_.Size = RX_SIZE_PLUGIN_ENTRIES;
        auto func = Export<TRX_GetPluginFunc>(module, "rxGetPluginFunc");
        if (!func || tarnix::CallPlugin(func, &entries_) != RX_OK)
            throw ERXFileError(kMsgPluginUnavailable);
        entriesEx_ = Export<TRX_GetPluginFuncEx>(module, "rxGetPluginFuncEx");
    } catch (...) {
        Unload();
        throw;
    }
}

void TRXPluginListItem::LoadClassEntry()
{
    if (loadCount_ > 0)
        return;
    summary_.Size = RX_SIZE_PLUGIN_SUMMARY;
    if (!classRecord_.GetInfo || tarnix::CallPlugin(classRecord_.GetInfo, &summary_) != RX_OK)
        throw ERXFileError(kMsgPluginUnavailable);
    entries_.Size = RX_SIZE_PLUGIN_ENTRIES;
    if (!classRecord_.GetEntries || tarnix::CallPlugin(classRecord_.GetEntries, &entries_) != RX_OK)
        throw ERXFileError(kMsgPluginUnavailable);
    entriesEx_ = classRecord_.GetEntriesEx;
}

void TRXPluginListItem::Unload()
{
    std::lock_guard lock(owner_.Lock);
    if (--loadCount_ <= 0) {
        loadCount_ = 0;
        library_.reset();
        entries_ = {};
        entriesEx_ = nullptr;
    }
}

bool TRXPluginListItem::Probe()
{
    std::lock_guard lock(owner_.Lock);
    if (!probed_) {
        probed_ = true;
        try {
            Load();
            Unload();
            available_ = true;
        } catch (const tarnix::Error& e) {
            lastError_ = e.Message();
        } catch (const std::exception& e) {
            lastError_ = text::FromAnsi(e.what());
        }
    }
    return available_;
}

TRX_PluginSummary TRXPluginListItem::GetSummary()
{
    std::lock_guard lock(owner_.Lock);
    if (!Probe())
        throw ERXFileError(lastError_);
    if (summary_.Size == 0) {
        try {
            Load();
            Unload();
        } catch (...) {
        }
    }
    return summary_;
}

const std::vector<std::wstring>& TRXPluginListItem::GetPatterns()
{
    std::lock_guard lock(owner_.Lock);
    if (!Probe())
        throw ERXFileError(lastError_);
    return patterns_;
}

} // namespace tarnix
