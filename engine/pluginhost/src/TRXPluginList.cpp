#include "TRXPluginList.h"

#include "AnsiPath.h"
#include "ERXFileError.h"
#include "FilterText.h"
#include "OpenFailureReason.h"
#include "TSourceThread.h"
#include <tarnix/Format.h>
#include <tarnix/ModuleDirectory.h>
#include <tarnix/Path.h>
#include <tarnix/TextConversion.h>
#include <tarnix/UniqueHandle.h>

#include <algorithm>
#include <cstring>

namespace tarnix {

namespace {

using tarnix::filtertext::IsCatchAll;
using tarnix::filtertext::PatternExtension;

constexpr const char* kRegistryKey = "Software\\RXPlugin";
constexpr const wchar_t* kPluginPattern = L"*.rxp";
// Between "cannot open" and the reason a built-in plug-in gave.
constexpr const wchar_t* kReasonSeparator = L" - ";

// The file system's comparison of names: case ignored.
bool SameFileName(std::wstring_view a, std::wstring_view b)
{
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

std::wstring Lower(std::wstring text)
{
    if (!text.empty())
        CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

bool Contains(const std::vector<std::wstring>& list, const std::wstring& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

size_t FieldLength(const char (&field)[256])
{
    return std::find(field, field + 256, '\0') - field;
}

} // namespace

TRXPluginList::TRXPluginList(const TRXPluginListConfig& config)
{
    std::lock_guard lock(Lock);
    Scan(config);
    for (const TRXPluginClassEntry& entry : config.Classes)
        AddClass(entry.Record, entry.Priority);
}

TRXPluginList::~TRXPluginList()
{
    std::lock_guard lock(Lock);
    // Only released opens keep files open now; the one opened last closes
    // first.
    auto openedAt = [this](const std::shared_ptr<TRXFile>& file) {
        auto same = [&](const std::weak_ptr<TRXFile>& open) {
            return !open.owner_before(file) && !file.owner_before(open);
        };
        return std::find_if(files_.begin(), files_.end(), same) - files_.begin();
    };
    std::stable_sort(kept_.begin(), kept_.end(),
                     [&](const auto& a, const auto& b) { return openedAt(a) < openedAt(b); });
    while (!kept_.empty())
        kept_.pop_back();
    sorted_.clear();
    items_.clear();
    while (!owned_.empty())
        owned_.pop_back();
}

void TRXPluginList::Scan(const TRXPluginListConfig& config)
{
    ScanRegistry(config.RegistryRoot);
    auto scan = [this](std::wstring directory) {
        if (!directory.empty() && directory.back() != L'\\' && directory.back() != L'/')
            directory += L'\\';
        ScanDirectory(directory);
    };
    scan(config.PluginDirectory.empty() ? ModuleDirectory(nullptr) : config.PluginDirectory);
    for (const std::wstring& directory : config.MorePluginDirectories)
        if (!directory.empty())
            scan(directory);
}

// Every value of the key names a plug-in library; the value names carry no
// meaning. Paths are 8-bit ANSI text, as plug-in installers write them.
void TRXPluginList::ScanRegistry(HKEY root)
{
    tarnix::ScopedRegKey key;
    if (RegCreateKeyExA(root, kRegistryKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.put(),
                        nullptr) != ERROR_SUCCESS)
        return;  // the registry contributes no plug-ins

    DWORD count = 0, maxName = 0;
    if (RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &maxName, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return;
    std::vector<std::string> names;
    std::vector<char> name(maxName + 2);
    for (DWORD i = 0;; ++i) {
        DWORD length = static_cast<DWORD>(name.size());
        LONG rc = RegEnumValueA(key.get(), i, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_MORE_DATA) {
            name.resize(name.size() * 2);
            --i;
            continue;
        }
        if (rc != ERROR_SUCCESS)
            break;
        names.emplace_back(name.data(), length);
    }

    for (const std::string& valueName : names) {
        DWORD type = 0, size = 0;
        if (RegQueryValueExA(key.get(), valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            continue;  // gone since the enumeration
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            throw tarnix::Error(tarnix::Format(kMsgBadRegistryType, {tarnix::text::FromAnsi(valueName)}));
        std::string data(size, '\0');
        if (size > 0 &&
            RegQueryValueExA(key.get(), valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                             &size) != ERROR_SUCCESS)
            continue;
        data.resize(std::min<size_t>(size, data.size()));
        // The stored text may or may not carry its terminating NUL.
        data.resize(std::find(data.begin(), data.end(), '\0') - data.begin());
        AddFile(tarnix::text::FromAnsi(data));
    }
}

void TRXPluginList::ScanDirectory(const std::wstring& directory)
{
    WIN32_FIND_DATAW found;
    tarnix::ScopedFindHandle search(FindFirstFileW((directory + kPluginPattern).c_str(), &found));
    if (!search)
        return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            AddFile(directory + found.cFileName);
    } while (FindNextFileW(search.get(), &found));
}

int TRXPluginList::Count()
{
    std::lock_guard lock(Lock);
    return static_cast<int>(items_.size());
}

TRXPluginListItem& TRXPluginList::Items(int index)
{
    std::lock_guard lock(Lock);
    return *items_.at(index);
}

TRXPluginListItem& TRXPluginList::Sorted(int index)
{
    std::lock_guard lock(Lock);
    SortIfNeeded();
    return *sorted_.at(index);
}

void TRXPluginList::AddFile(const std::wstring& path)
{
    std::lock_guard lock(Lock);
    for (TRXPluginListItem* item : items_)
        if (item->IsLibrary() && SameFileName(item->FileName(), path))
            return;
    owned_.push_back(std::make_unique<TRXPluginListItem>(*this, path));
    items_.push_back(owned_.back().get());
    sorted_.push_back(owned_.back().get());
    needSort_ = items_.size() > 1;
}

void TRXPluginList::AddClass(const TRX_PluginClass& record, int priority)
{
    std::lock_guard lock(Lock);
    owned_.push_back(std::make_unique<TRXPluginListItem>(*this, record, priority));
    items_.push_back(owned_.back().get());
    sorted_.push_back(owned_.back().get());
    needSort_ = items_.size() > 1;
}

void TRXPluginList::SortIfNeeded()
{
    if (!needSort_)
        return;
    needSort_ = false;
    const size_t n = sorted_.size();
    for (size_t pass = 0; pass < n; ++pass)
        for (size_t i = 0; i + 1 < n; ++i)
            if (Compare(*sorted_[i], *sorted_[i + 1]) > 0)
                std::swap(sorted_[i], sorted_[i + 1]);
}

// Higher priority first; then plug-ins without a catch-all pattern; then
// class entries; then by description, case ignored, in the user's locale.
// An entry whose probe failed goes behind the one it is compared with.
int TRXPluginList::Compare(TRXPluginListItem& a, TRXPluginListItem& b)
{
    int r = b.Priority() - a.Priority();
    if (r == 0) {
        auto hasCatchAll = [](TRXPluginListItem& item) {
            const auto& patterns = item.GetPatterns();
            return std::any_of(patterns.begin(), patterns.end(), [](const std::wstring& p) { return IsCatchAll(p); });
        };
        int ca, cb;
        try {
            ca = hasCatchAll(a);
        } catch (...) {
            return 1;
        }
        try {
            cb = hasCatchAll(b);
        } catch (...) {
            return -1;
        }
        r = ca - cb;
    }
    if (r == 0)
        r = int(a.IsLibrary()) - int(b.IsLibrary());
    if (r == 0) {
        TRX_PluginSummary sa, sb;
        try {
            sa = a.GetSummary();
        } catch (...) {
            return 1;
        }
        try {
            sb = b.GetSummary();
        } catch (...) {
            return -1;
        }
        r = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, sa.Description,
                           static_cast<int>(FieldLength(sa.Description)), sb.Description,
                           static_cast<int>(FieldLength(sb.Description))) -
            CSTR_EQUAL;
    }
    return r;
}

TRXFilePtr TRXPluginList::Open(const std::wstring& fileName, uint32_t kinds, int soundTrack)
{
    const std::wstring name = tarnix::filtertext::Trim(fileName);
    const ERXFileError cannotOpen(tarnix::Format(kMsgCannotOpenFile, {name}));

    std::unique_lock lock(Lock);
    // The file when it is open already (shared), null when not; throws when
    // it is open without any of kinds.
    auto openAlready = [&]() -> std::shared_ptr<TRXFile> {
        for (const std::weak_ptr<TRXFile>& open : files_) {
            std::shared_ptr<TRXFile> file = open.lock();
            if (file && SameFileName(file->FileName, name) && file->SoundTrack == soundTrack) {
                if (!(file->Summary.StreamKinds & kinds))
                    throw cannotOpen;
                return file;
            }
        }
        return nullptr;
    };
    if (std::shared_ptr<TRXFile> shared = openAlready())
        return TRXFilePtr(std::move(shared));

    // A path that the ANSI code page cannot spell, not even in its short
    // form, cannot reach any plug-in.
    const std::optional<std::string> ansiName = tarnix::ToAnsiPath(name);
    if (!ansiName)
        throw cannotOpen;
    const std::wstring_view ext = FileExtension(name);
    SortIfNeeded();
    // The order as it stands now: entries are never removed while the list
    // lives, but another thread may add and sort while a plug-in opens.
    const std::vector<TRXPluginListItem*> order = sorted_;

    // Why a built-in plug-in refused the file, when one said so.
    std::wstring refusal;
    // Tries one entry; the new file when it offers one of kinds. The
    // plug-in's own open runs without the list's lock (see TRXFile).
    auto tryEntry = [&](TRXPluginListItem& entry, bool byPattern, std::vector<bool>& tried,
                        size_t k) -> std::unique_ptr<TRXFile> {
        try {
            if (!entry.IsUsable())
                return nullptr;
            if (!(entry.GetSummary().StreamKinds & kinds))
                return nullptr;
            if (byPattern) {
                const auto& patterns = entry.GetPatterns();
                bool matches = std::any_of(patterns.begin(), patterns.end(), [&](const std::wstring& p) {
                    return !IsCatchAll(p) && SameFileName(PatternExtension(p), ext);
                });
                if (!matches)
                    return nullptr;
            }
            tried[k] = true;
            lock.unlock();
            std::unique_ptr<TRXFile> file;
            TakeOpenFailureReason();  // nothing left over from an earlier open
            try {
                file = std::make_unique<TRXFile>(entry, name, *ansiName, soundTrack);
            } catch (...) {
                if (std::wstring why = TakeOpenFailureReason(); !why.empty())
                    refusal = std::move(why);
                lock.lock();
                throw;
            }
            lock.lock();
            if (file->Summary.StreamKinds & kinds)
                return file;
        } catch (...) {
            // this plug-in does not take the file; the search goes on
        }
        return nullptr;
    };

    std::unique_ptr<TRXFile> opened;
    for (size_t first = 0; first < order.size() && !opened;) {
        size_t end = first;
        while (end < order.size() && order[end]->Priority() == order[first]->Priority())
            ++end;
        std::vector<bool> tried(end - first);
        for (size_t k = first; k < end && !opened; ++k)
            opened = tryEntry(*order[k], true, tried, k - first);
        for (size_t k = first; k < end && !opened; ++k)
            if (!tried[k - first])
                opened = tryEntry(*order[k], false, tried, k - first);
        first = end;
    }
    if (!opened) {
        if (!refusal.empty())
            throw ERXFileError(cannotOpen.Message() + kReasonSeparator + refusal);
        throw cannotOpen;
    }
    // Another thread may have opened the same file while the plug-in
    // worked: every Open of one file shares one object, so ours goes.
    if (std::shared_ptr<TRXFile> shared = openAlready())
        return TRXFilePtr(std::move(shared));
    files_.reserve(files_.size() + 1);  // nothing can fail once the file is shared
    std::shared_ptr<TRXFile> result = std::move(opened);
    files_.push_back(result);
    return TRXFilePtr(std::move(result));
}

void TRXPluginList::Keep(std::shared_ptr<TRXFile> file) noexcept
{
    std::lock_guard lock(Lock);
    try {
        kept_.push_back(std::move(file));
    } catch (...) {
        // No room to keep it: the open is given back instead.
    }
}

void TRXPluginList::Withdraw(const TRXFile& file)
{
    std::lock_guard lock(Lock);
    files_.erase(std::remove_if(files_.begin(), files_.end(),
                                [&](const std::weak_ptr<TRXFile>& open) {
                                    const std::shared_ptr<TRXFile> held = open.lock();
                                    return held.get() == &file;
                                }),
                 files_.end());
}

int TRXPluginList::OpenFileCount()
{
    std::lock_guard lock(Lock);
    return static_cast<int>(files_.size());
}

std::wstring TRXPluginList::BuildFilter(uint32_t kinds, const std::wstring& format, const std::wstring& extra)
{
    std::lock_guard lock(Lock);
    SortIfNeeded();
    std::vector<TRXPluginListItem*> offering;
    for (TRXPluginListItem* entry : sorted_)
        if (entry->IsUsable() && (entry->GetSummary().StreamKinds & kinds))
            offering.push_back(entry);

    std::wstring joined;
    std::vector<std::wstring> seen;
    for (TRXPluginListItem* entry : offering) {
        for (const std::wstring& pattern : entry->GetPatterns()) {
            std::wstring lower = Lower(pattern);
            if (Contains(seen, lower))
                continue;
            seen.push_back(std::move(lower));
            if (!joined.empty())
                joined += L';';
            joined += pattern;
        }
    }

    std::wstring result;
    if (!joined.empty())
        result = tarnix::Format(format, {joined, joined});

    std::vector<std::wstring> texts, seenTexts;
    for (TRXPluginListItem* entry : offering) {
        TRX_PluginSummary summary = entry->GetSummary();
        std::wstring text = tarnix::text::FromAnsiField(summary.FileFilter);
        std::wstring lower = Lower(text);
        if (Contains(seenTexts, lower))
            continue;
        seenTexts.push_back(std::move(lower));
        texts.push_back(std::move(text));
    }
    for (const std::wstring& text : texts) {
        if (!result.empty())
            result += L'|';
        result += text;
    }
    if (!extra.empty()) {
        if (!result.empty())
            result += L'|';
        result += extra;
    }
    return result;
}

namespace {

std::unique_ptr<TRXPluginList>& Instance()
{
    static std::unique_ptr<TRXPluginList> list;
    return list;
}

std::vector<TRXPluginClassEntry>& Builtins()
{
    static std::vector<TRXPluginClassEntry> classes;
    return classes;
}

} // namespace

TRXPluginList& PluginList()
{
    auto& list = Instance();
    if (!list) {
        TRXPluginListConfig config;
        config.Classes = Builtins();
        list = std::make_unique<TRXPluginList>(config);
    }
    return *list;
}

void DestroyPluginList()
{
    if (TSourceThread::AbandonedStillRunning() > 0) {
        // A thread left inside a plug-in may come back and close its source
        // through the list: neither the list nor the libraries may go.
        static_cast<void>(Instance().release());
        return;
    }
    Instance().reset();
}

void RegisterBuiltinPluginClass(const TRX_PluginClass& record, int priority)
{
    Builtins().push_back({record, priority});
}

} // namespace tarnix
