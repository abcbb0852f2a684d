#include "CommandLineJobs.h"

#include "jobmodel/FreeOutputName.h"
#include "jobmodel/NewJob.h"
#include "pluginhost/TRXPluginList.h"

#include <tarnix/Error.h>
#include <tarnix/Path.h>

#include <windows.h>

#include <shellapi.h>

namespace tarnix {

namespace {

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

TCommandLineJobs MakeCommandLineJobs(const TCommandLine& given, TRXPluginList& plugins,
                                     const std::function<bool(const std::wstring&)>& taken, uint32_t openLimitMs)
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
        TRX_VideoFormat video{};
        TRX_AudioFormat audio{};
        std::vector<std::wstring> soundTracks;
        try {
            const TSourceThread source(plugins, path, RX_KIND_VIDEO | RX_KIND_AUDIO, openLimitMs);
            summary = source.File().Summary;
            video = source.File().Video;
            audio = source.File().Audio;
            soundTracks = source.File().SoundTracks;
        } catch (...) {
            result.Jobs.clear();
            result.Error = L"Cannot open " + path + L":\n" + ErrorMessage(std::current_exception());
            return result;
        }
        auto job = std::make_unique<TConvertJobItem>(NewJob(path, summary, video, audio, soundTracks));
        ApplyCommandLine(options, *job);
        job->Output = FreeOutputName(job->Output, [&](const std::wstring& name) {
            for (const auto& earlier : result.Jobs) {
                if (SameOutputPath(earlier->Output, name))
                    return true;
            }
            return taken && taken(name);
        });
        result.Jobs.push_back(std::move(job));
    }
    result.Ok = true;
    return result;
}

} // namespace tarnix
