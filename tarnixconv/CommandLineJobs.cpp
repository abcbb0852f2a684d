#include "CommandLineJobs.h"

#include "ErrorBoundary.h"
#include "jobmodel/NewJob.h"
#include "pluginhost/TRXPluginList.h"

#include <windows.h>

#include <shellapi.h>

namespace tarnix {

namespace {

// The full path, as a drop gives it: relative paths are taken from the
// folder the program was started in, before any dialog can change it.
std::wstring FullPath(const std::wstring& path)
{
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return path;
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length)
        return path;
    full.resize(written);
    return full;
}

bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

struct LocalFreeTraits {
    using pointer = LPWSTR*;
    static pointer Invalid() noexcept { return nullptr; }
    static bool IsValid(pointer p) noexcept { return p != nullptr; }
    static void Close(pointer p) noexcept { LocalFree(p); }
};

} // namespace

std::vector<std::wstring> CommandLineArguments(const wchar_t* commandLine)
{
    std::vector<std::wstring> arguments;
    int count = 0;
    UniqueHandle<LocalFreeTraits> argv(CommandLineToArgvW(commandLine, &count));
    if (!argv)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.emplace_back(argv.get()[i]);
    return arguments;
}

TCommandLineJobs MakeCommandLineJobs(const TCommandLine& given, TRXPluginList& plugins)
{
    TCommandLineJobs result;
    TCommandLine options = given;
    if (!options.OutputFolder.empty()) {
        options.OutputFolder = FullPath(options.OutputFolder);
        if (!IsFolder(options.OutputFolder)) {
            result.Error = L"The folder " + options.OutputFolder + L" does not exist.";
            return result;
        }
    }
    for (const std::wstring& file : options.Files) {
        const std::wstring path = FullPath(file);
        TRX_SourceSummary summary{};
        try {
            TRXFilePtr source = plugins.Open(path, RX_KIND_VIDEO | RX_KIND_AUDIO);
            summary = source->Summary;
        } catch (...) {
            result.Jobs.clear();
            result.Error = L"Cannot open " + path + L":\n" + ErrorMessage(std::current_exception());
            return result;
        }
        auto job = std::make_unique<TConvertJobItem>(NewJob(path, summary));
        ApplyCommandLine(options, *job);
        result.Jobs.push_back(std::move(job));
    }
    result.Ok = true;
    return result;
}

} // namespace tarnix
