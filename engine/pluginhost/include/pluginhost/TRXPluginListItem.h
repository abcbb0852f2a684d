// One plug-in of the list: a library file (*.rxp) or a plug-in built into
// the program (a class entry). Loaded only while needed, with counted loads;
// probed once, and the outcome remembered.
#pragma once

#include "Tarnix.h"
#include <tarnix/UniqueHandle.h>

#include <windows.h>

#include <string>
#include <vector>

namespace tarnix {

class TRXPluginList;

class TRXPluginListItem {
public:
    // A library entry for the plug-in file at path, appended to the owner's
    // lists (the owner's lock is taken).
    TRXPluginListItem(TRXPluginList& owner, std::wstring path);
    // A class entry: the record's functions are the plug-in's entry points.
    TRXPluginListItem(TRXPluginList& owner, const TRX_PluginClass& record, int priority);
    ~TRXPluginListItem();

    TRXPluginListItem(const TRXPluginListItem&) = delete;
    TRXPluginListItem& operator=(const TRXPluginListItem&) = delete;

    // Counted loading. Load raises ERXFileError "Cannot Load File" or
    // "Tarnix Plug-In is Unavailable" and then holds no load. A library is
    // loaded only by a full path, its dependencies from beside it or the
    // system directory (LoadPluginLibrary); any other path raises
    // "Cannot Load File: Not a Full Path" without loading anything.
    void Load();
    void Unload();

    // Loads and releases the plug-in once, at the first call; afterwards
    // only the remembered outcome. A failure's message is kept in LastError.
    bool Probe();
    bool IsUsable() { return Probe(); }

    // Both raise ERXFileError with LastError when the probe failed.
    TRX_PluginSummary GetSummary();
    const std::vector<std::wstring>& GetPatterns();

    TRXPluginList& Owner() const { return owner_; }
    bool IsLibrary() const { return isLibrary_; }
    const std::wstring& FileName() const { return fileName_; }
    int Priority() const { return priority_; }
    int LoadCount() const { return loadCount_; }
    bool IsLoaded() const { return isLibrary_ ? bool(library_) : loadCount_ > 0; }
    const std::wstring& LastError() const { return lastError_; }
    // The entry table and the extension lookup; filled while loaded.
    const TRX_PluginEntries& Entries() const { return entries_; }
    TRX_GetPluginFuncEx EntriesEx() const { return entriesEx_; }

private:
    void LoadLibraryEntry();
    void LoadClassEntry();

    TRXPluginList& owner_;
    const bool isLibrary_;
    bool probed_ = false;
    bool available_ = false;
    tarnix::ScopedModule library_;
    std::wstring fileName_;
    int loadCount_ = 0;
    TRX_PluginSummary summary_{};
    TRX_PluginEntries entries_{};
    TRX_GetPluginFuncEx entriesEx_ = nullptr;
    TRX_PluginClass classRecord_{};
    std::vector<std::wstring> patterns_;
    int priority_ = 0;
    std::wstring lastError_;
};

} // namespace tarnix
