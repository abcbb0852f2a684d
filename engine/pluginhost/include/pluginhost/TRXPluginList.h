// The process-wide list of frame-server plug-ins: finds the plug-in
// libraries (the registry key Software\RXPlugin, then *.rxp beside the
// program), probes and orders them, builds the open dialog's filter, and
// opens source files through the first plug-in that takes them.
#pragma once

#include "TRXFile.h"
#include "TRXPluginListItem.h"
#include "Tarnix.h"

#include <tarnix/Lock.h>

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarnix {

struct TRXPluginClassEntry {
    TRX_PluginClass Record;
    int Priority;
};

struct TRXPluginListConfig {
    // The root under which Software\RXPlugin names plug-in libraries.
    HKEY RegistryRoot = HKEY_CURRENT_USER;
    // Where *.rxp files are looked for; empty: the program's own directory.
    std::wstring PluginDirectory;
    // Further directories scanned for *.rxp after PluginDirectory, in order
    // (the Tarnix Reader Codec looks beside itself and beside the installed
    // converter).
    std::vector<std::wstring> MorePluginDirectories;
    // Plug-ins built into the program, added as class entries.
    std::vector<TRXPluginClassEntry> Classes;
};

class TRXPluginList {
public:
    // Scans the registry key and the plug-in directory (recording paths
    // only), then adds the configured class entries. A registry value that
    // is not a string fails the construction.
    explicit TRXPluginList(const TRXPluginListConfig& config = {});
    // Closes the files still open (the holders released them; the last
    // opened first), then frees the entries.
    ~TRXPluginList();

    TRXPluginList(const TRXPluginList&) = delete;
    TRXPluginList& operator=(const TRXPluginList&) = delete;

    int Count();
    TRXPluginListItem& Items(int index);
    // In probing order; the first access after a change sorts (which probes).
    TRXPluginListItem& Sorted(int index);

    // Adds a library entry unless one with that path exists (case ignored).
    void AddFile(const std::wstring& path);
    // Adds a class entry for a plug-in built into the program.
    void AddClass(const TRX_PluginClass& record, int priority);

    // Opens a source that offers at least one of kinds, serving its sound
    // track `soundTrack` (0 the first; see TRXFile). Opens of one file share
    // the object only when they ask for the same track. Raises ERXFileError.
    TRXFilePtr Open(const std::wstring& fileName, uint32_t kinds, int soundTrack = 0);

    // The open dialog's filter text for the plug-ins that offer one of kinds.
    std::wstring BuildFilter(uint32_t kinds, const std::wstring& format, const std::wstring& extra);

    // Number of files open now.
    int OpenFileCount();

    // Takes an open file off the files that later Opens share: they open
    // the file anew. For a file whose plug-in handle is stuck in a call
    // (TSourceThread); its holders keep it.
    void Withdraw(const TRXFile& file);

    // The list's re-entrant lock: every operation of the list, its entries
    // and its files' bookkeeping runs under it.
    TCriticalSection Lock;

private:
    friend class TRXPluginListItem;
    friend class TRXFile;
    friend class TRXFilePtr;

    void Scan(const TRXPluginListConfig& config);
    void ScanRegistry(HKEY root);
    void ScanDirectory(const std::wstring& directory);
    void SortIfNeeded();
    int Compare(TRXPluginListItem& a, TRXPluginListItem& b);
    // Keeps a released holder's open until the list ends.
    void Keep(std::shared_ptr<TRXFile> file) noexcept;

    std::vector<std::unique_ptr<TRXPluginListItem>> owned_;
    std::vector<TRXPluginListItem*> items_;
    std::vector<TRXPluginListItem*> sorted_;
    std::vector<std::weak_ptr<TRXFile>> files_;  // open now, in the order opened
    std::vector<std::shared_ptr<TRXFile>> kept_;  // opens that holders released
    bool needSort_ = false;
};

// The program's list, created at the first call. When the creation fails the
// error reaches the caller and the next call tries again.
TRXPluginList& PluginList();
// Ends the program's list (at program end, after the main window is gone).
// While a source's abandoned thread may still use the list
// (TSourceThread::AbandonedStillRunning), the list and its plug-in
// libraries are left as they are, for the process's end to reclaim.
void DestroyPluginList();
// A plug-in built into the program joins the program's list as a class entry
// when the list is created; register it before the first PluginList().
void RegisterBuiltinPluginClass(const TRX_PluginClass& record, int priority);

} // namespace tarnix
