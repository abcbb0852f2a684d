// The loader helpers in this process, with real libraries: the planted
// library (bin/fixtures/planted.dll, which marks its load) in the current
// folder, and the fixture plug-in withdep.rxp with its own fxdep.dll.
#include "TestSupport.h"

#include <tarnix/LibraryLoading.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace tarnix;
using namespace tarnix::test;

namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring Fixture(const wchar_t* name) { return BinDir() + L"fixtures\\" + name; }

// A folder of the test's own, made the current folder for the life of the
// object.
class TCurrentFolder {
public:
    TCurrentFolder() : path_(dir_.File(L"current"))
    {
        EXPECT_TRUE(CreateDirectoryW(path_.c_str(), nullptr));
        wchar_t old[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, old);
        old_ = old;
        EXPECT_TRUE(SetCurrentDirectoryW(path_.c_str()));
    }
    ~TCurrentFolder() { SetCurrentDirectoryW(old_.c_str()); }
    TCurrentFolder(const TCurrentFolder&) = delete;
    TCurrentFolder& operator=(const TCurrentFolder&) = delete;

    // Puts a copy of fixture `from` here as `name`; its full path.
    std::wstring Plant(const wchar_t* from, const std::wstring& name) const
    {
        const std::wstring path = path_ + L"\\" + name;
        EXPECT_TRUE(CopyFileW(Fixture(from).c_str(), path.c_str(), FALSE));
        return path;
    }
    const TempDir& Dir() const { return dir_; }

private:
    TempDir dir_;
    std::wstring path_;
    std::wstring old_;
};

struct PluginPathCase {
    const char* Name;
    // How the path is spelt, from the planted copy's full path: as it is,
    // with forward slashes, or as the bare name (relative to the current
    // folder).
    enum { AsIs, ForwardSlashes, BareName, DotSlash } Form;
    bool Loads;
};

void PrintTo(const PluginPathCase& c, std::ostream* out) { *out << c.Name; }

class PluginLibraryPath : public testing::TestWithParam<PluginPathCase> {};

TEST_P(PluginLibraryPath, OnlyAFullPathIsLoaded)
{
    const PluginPathCase& c = GetParam();
    const TCurrentFolder current;
    const std::wstring planted = current.Plant(L"planted.dll", L"planted.rxp");
    std::wstring path = planted;
    if (c.Form == PluginPathCase::ForwardSlashes)
        for (wchar_t& ch : path)
            ch = ch == L'\\' ? L'/' : ch;
    if (c.Form == PluginPathCase::BareName)
        path = L"planted.rxp";
    if (c.Form == PluginPathCase::DotSlash)
        path = L".\\planted.rxp";

    SetLastError(0);
    const ScopedModule library = LoadPluginLibrary(path);
    const DWORD error = GetLastError();
    EXPECT_EQ(bool(library), c.Loads);
    EXPECT_EQ(Exists(planted + L".loaded"), c.Loads);
    if (!c.Loads)
        EXPECT_EQ(error, DWORD(ERROR_BAD_PATHNAME));
}

INSTANTIATE_TEST_SUITE_P(Paths, PluginLibraryPath,
                         testing::Values(PluginPathCase{"full_path", PluginPathCase::AsIs, true},
                                         PluginPathCase{"forward_slashes", PluginPathCase::ForwardSlashes, true},
                                         PluginPathCase{"bare_name", PluginPathCase::BareName, false},
                                         PluginPathCase{"dot_slash", PluginPathCase::DotSlash, false}),
                         [](const testing::TestParamInfo<PluginPathCase>& info) { return std::string(info.param.Name); });

TEST(SystemLibrary, ComesFromTheSystemDirectoryAndNeverFromTheCurrentFolder)
{
    const TCurrentFolder current;
    const std::wstring planted = current.Plant(L"planted.dll", L"plantedsys.dll");
    EXPECT_FALSE(LoadSystemLibrary(L"plantedsys.dll"));
    EXPECT_FALSE(Exists(planted + L".loaded"));

    const ScopedModule avifile = LoadSystemLibrary(L"avifil32.dll");
    ASSERT_TRUE(avifile);
    wchar_t system[MAX_PATH], file[MAX_PATH];
    const UINT systemLength = GetSystemDirectoryW(system, MAX_PATH);
    ASSERT_GT(systemLength, 0u);
    ASSERT_GT(GetModuleFileNameW(avifile.get(), file, MAX_PATH), 0u);
    EXPECT_EQ(CompareStringOrdinal(file, int(systemLength), system, int(systemLength), TRUE), CSTR_EQUAL)
        << Narrow(file);
}

TEST(LibrarySearch, RestrictedToTheSystemDirectoryForNamesAndForDependencies)
{
    const TCurrentFolder current;
    // Before: a name without a path is found in the current folder, as in
    // every process that has not restricted its search.
    const std::wstring before = current.Plant(L"planted.dll", L"before.dll");
    const ScopedModule found(LoadLibraryW(L"before.dll"));
    EXPECT_TRUE(found);
    EXPECT_TRUE(Exists(before + L".loaded"));

    ASSERT_TRUE(RestrictLibrarySearchToSystem());

    const std::wstring after = current.Plant(L"planted.dll", L"after.dll");
    const ScopedModule notFound(LoadLibraryW(L"after.dll"));
    EXPECT_FALSE(notFound);
    EXPECT_FALSE(Exists(after + L".loaded"));

    // A library loaded by its full path finds no dependency in the current
    // folder either; LoadPluginLibrary finds it beside the plug-in.
    const std::wstring plugins = current.Dir().File(L"plugins");
    ASSERT_TRUE(CreateDirectoryW(plugins.c_str(), nullptr));
    const std::wstring plugin = plugins + L"\\withdep.rxp";
    ASSERT_TRUE(CopyFileW(Fixture(L"withdep.rxp").c_str(), plugin.c_str(), FALSE));
    current.Plant(L"fxdep.dll", L"fxdep.dll");
    EXPECT_FALSE(ScopedModule(LoadLibraryW(plugin.c_str())));
    ASSERT_TRUE(CopyFileW(Fixture(L"fxdep.dll").c_str(), (plugins + L"\\fxdep.dll").c_str(), FALSE));
    EXPECT_TRUE(LoadPluginLibrary(plugin));
}

} // namespace
