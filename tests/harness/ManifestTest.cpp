// The manifest each program carries, read back from the built .exe (its
// RT_MANIFEST resource 1, the one the loader applies to the process): the
// execution level it asks for, per-monitor DPI awareness, long paths, the
// Windows versions it declares, and the common controls version 6 it has
// always asked for.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace tarnix::test;

namespace {

std::string ReadManifest(const std::wstring& path)
{
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr)
        return {};
    std::string text;
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    if (resource != nullptr) {
        HGLOBAL loaded = LoadResource(module, resource);
        const DWORD size = SizeofResource(module, resource);
        if (loaded != nullptr && size > 0)
            text.assign(static_cast<const char*>(LockResource(loaded)), size);
    }
    FreeLibrary(module);
    return text;
}

// The elements named `name` (without prefix), each as its start tag and,
// for an element with content, the text up to its end tag.
struct TElement {
    std::string StartTag;
    std::string Text;
};

std::vector<TElement> Elements(const std::string& xml, const std::string& name)
{
    std::vector<TElement> found;
    const std::string open = "<" + name;
    for (std::size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const char next = xml[at + open.size()];
        if (next != ' ' && next != '>' && next != '/' && next != '\n' && next != '\r' && next != '\t')
            continue;
        const std::size_t end = xml.find('>', at);
        if (end == std::string::npos)
            break;
        TElement element;
        element.StartTag = xml.substr(at, end + 1 - at);
        if (xml[end - 1] != '/') {
            const std::size_t close = xml.find("</" + name + ">", end);
            if (close != std::string::npos)
                element.Text = xml.substr(end + 1, close - end - 1);
        }
        found.push_back(element);
    }
    return found;
}

std::string Attribute(const std::string& startTag, const std::string& name)
{
    const std::string key = " " + name + "=\"";
    const std::size_t at = startTag.find(key);
    if (at == std::string::npos)
        return "<missing>";
    const std::size_t begin = at + key.size();
    return startTag.substr(begin, startTag.find('"', begin) - begin);
}

// The one element of that name: its text, or "<missing>" / "<twice>".
std::string OnlyText(const std::string& xml, const std::string& name, std::string* startTag = nullptr)
{
    const std::vector<TElement> found = Elements(xml, name);
    if (found.size() != 1)
        return found.empty() ? "<missing>" : "<twice>";
    if (startTag != nullptr)
        *startTag = found[0].StartTag;
    return found[0].Text;
}

struct TProgram {
    const wchar_t* File;
    const char* ExecutionLevel;
};

// Where a program writes decides its level: the codec files in the system
// directory and the decoder's key under HKEY_LOCAL_MACHINE need an
// administrator; the converter writes where its user chooses.
const TProgram kPrograms[] = {
    {L"tarnixconv.exe", "asInvoker"},
    {L"codecprefs.exe", "requireAdministrator"},
    {L"speakerset.exe", "requireAdministrator"},
};

const char* const kSupportedOs[] = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
};

constexpr char kSettings2005[] = "http://schemas.microsoft.com/SMI/2005/WindowsSettings";
constexpr char kSettings2016[] = "http://schemas.microsoft.com/SMI/2016/WindowsSettings";

TEST(Manifest, EveryProgramDeclaresItsLevelDpiLongPathsAndWindowsVersions)
{
    for (const TProgram& program : kPrograms) {
        SCOPED_TRACE(Narrow(program.File));
        const std::string xml = ReadManifest(BinDir() + program.File);
        ASSERT_FALSE(xml.empty()) << "no manifest resource";

        std::string tag;
        OnlyText(xml, "requestedExecutionLevel", &tag);
        EXPECT_EQ(Attribute(tag, "level"), program.ExecutionLevel);
        EXPECT_EQ(Attribute(tag, "uiAccess"), "false");
        OnlyText(xml, "trustInfo", &tag);
        EXPECT_EQ(Attribute(tag, "xmlns"), "urn:schemas-microsoft-com:asm.v3");

        EXPECT_EQ(OnlyText(xml, "dpiAware", &tag), "true/pm");
        EXPECT_EQ(Attribute(tag, "xmlns"), kSettings2005);
        EXPECT_EQ(OnlyText(xml, "dpiAwareness", &tag), "PerMonitorV2, PerMonitor");
        EXPECT_EQ(Attribute(tag, "xmlns"), kSettings2016);
        EXPECT_EQ(OnlyText(xml, "longPathAware", &tag), "true");
        EXPECT_EQ(Attribute(tag, "xmlns"), kSettings2016);

        OnlyText(xml, "compatibility", &tag);
        EXPECT_EQ(Attribute(tag, "xmlns"), "urn:schemas-microsoft-com:compatibility.v1");
        std::vector<std::string> declared;
        for (const TElement& os : Elements(xml, "supportedOS"))
            declared.push_back(Attribute(os.StartTag, "Id"));
        for (const char* id : kSupportedOs)
            EXPECT_NE(std::find(declared.begin(), declared.end(), id), declared.end()) << id << " not declared";

        bool commonControls = false;
        for (const TElement& identity : Elements(xml, "assemblyIdentity"))
            if (Attribute(identity.StartTag, "name") == "Microsoft.Windows.Common-Controls")
                commonControls = Attribute(identity.StartTag, "version") == "6.0.0.0" &&
                                 Attribute(identity.StartTag, "publicKeyToken") == "6595b64144ccf1df";
        EXPECT_TRUE(commonControls) << "no dependency on the common controls version 6";
    }
}

// The loader reads the manifest too: an activation context made from the
// program's own resource succeeds (a manifest the system cannot parse fails
// here with ERROR_SXS_CANT_GEN_ACTCTX).
TEST(Manifest, TheSystemAcceptsEveryProgramsManifest)
{
    for (const TProgram& program : kPrograms) {
        SCOPED_TRACE(Narrow(program.File));
        const std::wstring path = BinDir() + program.File;
        ACTCTXW context{};
        context.cbSize = sizeof context;
        context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        context.lpSource = path.c_str();
        context.lpResourceName = MAKEINTRESOURCEW(1);
        HANDLE handle = CreateActCtxW(&context);
        EXPECT_NE(handle, INVALID_HANDLE_VALUE) << "error " << GetLastError();
        if (handle != INVALID_HANDLE_VALUE)
            ReleaseActCtx(handle);
    }
}

} // namespace
