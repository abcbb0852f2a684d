// A plug-in directory and registry key of a test's own, holding copies of
// the fixture plug-ins that the test names, and a list made over them.
#pragma once

#include "FixtureStats.h"
#include "pluginhost/TRXPluginList.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tarnix::test {

class PluginFixtures {
public:
    // Copies bin\fixtures\NAME.rxp into the directory for every name.
    explicit PluginFixtures(std::initializer_list<const wchar_t*> names = {})
    {
        for (const wchar_t* name : names)
            Add(name);
    }
    ~PluginFixtures()
    {
        list_.reset();
        for (HMODULE m : held_)
            FreeLibrary(m);
    }

    // Path of the copy of fixture NAME (made by Add).
    std::wstring PathOf(const std::wstring& name) const { return dir_.File(name + L".rxp"); }
    void Add(const std::wstring& name)
    {
        std::wstring from = BinDir() + L"fixtures\\" + name + L".rxp";
        ASSERT_TRUE(CopyFileW(from.c_str(), PathOf(name).c_str(), FALSE)) << Narrow(from);
    }

    // The list over this directory and this registry key.
    TRXPluginList& List(std::vector<TRXPluginClassEntry> classes = {})
    {
        if (!list_) {
            TRXPluginListConfig config;
            config.RegistryRoot = registry_.Key();
            config.PluginDirectory = dir_.Path();
            config.Classes = std::move(classes);
            list_ = std::make_unique<TRXPluginList>(config);
        }
        return *list_;
    }
    void DropList() { list_.reset(); }

    // The call counters of fixture NAME; the library is held loaded from now
    // on, so that the counters outlive the list's unloads.
    FixtureStats& Stats(const std::wstring& name)
    {
        HMODULE m = LoadLibraryW(PathOf(name).c_str());
        EXPECT_NE(m, nullptr);
        held_.push_back(m);
        auto fn = reinterpret_cast<FixtureStatsFn>(reinterpret_cast<void*>(GetProcAddress(m, "fxStats")));
        return *fn();
    }

    // A file that exists (fixtures open any existing file).
    std::wstring Source(const std::wstring& name)
    {
        std::wstring path = dir_.File(name);
        WriteFileBytes(path, "source");
        return path;
    }

    HKEY Registry() const { return registry_.Key(); }
    const TempDir& Dir() const { return dir_; }

private:
    TempDir dir_;
    ScratchRegistry registry_;
    std::unique_ptr<TRXPluginList> list_;
    std::vector<HMODULE> held_;
};

// Descriptions of the list's entries in probing order.
inline std::vector<std::string> ProbingOrder(TRXPluginList& list)
{
    std::vector<std::string> order;
    for (int i = 0; i < list.Count(); ++i) {
        TRXPluginListItem& item = list.Sorted(i);
        if (item.IsUsable())
            order.push_back(item.GetSummary().Description);
        else
            order.push_back("(unusable)");
    }
    return order;
}

} // namespace tarnix::test
