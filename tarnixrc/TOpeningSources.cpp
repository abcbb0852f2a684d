#include "TOpeningSources.h"

#include <tarnix/Lock.h>

#include <windows.h>

#include <set>

namespace tarnix::codec {

namespace {

struct TOpeningSet {
    TLock Lock;
    TCondition Changed;
    std::set<std::wstring> Sources;
};

TOpeningSet& Opening()
{
    static TOpeningSet set;
    return set;
}

std::wstring Key(const std::wstring& source)
{
    std::wstring key = source;
    if (!key.empty())
        CharUpperBuffW(key.data(), DWORD(key.size()));
    return key;
}

} // namespace

TOpeningSources::TOpeningSources(const std::wstring& source, unsigned waitMs) : key_(Key(source))
{
    TOpeningSet& set = Opening();
    std::unique_lock lock(set.Lock);
    entered_ = set.Changed.WaitFor(lock, waitMs, [&] { return set.Sources.count(key_) == 0; });
    if (entered_)
        set.Sources.insert(key_);
}

TOpeningSources::~TOpeningSources()
{
    if (!entered_)
        return;
    TOpeningSet& set = Opening();
    set.Changed.WakeAllAfter(set.Lock, [&] { set.Sources.erase(key_); });
}

} // namespace tarnix::codec
