#include "ExportJobFixture.h"

#include <tarnix/Error.h>
#include <tarnix/UniqueHandle.h>

namespace tarnix::test {

ExportJobFixture::ExportJobFixture()
{
    TRXPluginListConfig config;
    config.RegistryRoot = registry.Key();
    config.PluginDirectory = BinDir();
    list = std::make_unique<TRXPluginList>(config);
    hooks.SetStatus = [this](const std::wstring& s) { statuses.push_back(s); };
    hooks.ProcessMessages = [this] { ++messagePumps; };
}

std::wstring ExportJobFixture::Source(const testpattern::Pattern& pattern, const std::wstring& name)
{
    return Source(testpattern::Text(pattern), name);
}

std::wstring ExportJobFixture::Source(const std::string& text, const std::wstring& name)
{
    const std::wstring path = dir.File(name);
    WriteFileBytes(path, text);
    return path;
}

TConvertJobItem ExportJobFixture::Job(const std::wstring& source, bool video, bool audio, bool reference,
                                      const std::wstring& output)
{
    TConvertJobItem job;
    job.Source = source;
    job.Output = output.empty() ? dir.File(L"out.avi") : output;
    job.ExportVideo = video;
    job.ExportAudio = audio;
    job.Reference = reference;
    return job;
}

std::wstring ExportJobFixture::Run(const TConvertJobItem& job)
{
    try {
        ExportJob(job, *list, hooks);
        return L"";
    } catch (const EAbort&) {
        return L"(abort)";
    } catch (const Error& e) {
        return e.Message();
    }
}

void ExportJobFixture::ExpectReleased(const std::wstring& output)
{
    EXPECT_EQ(list->OpenFileCount(), 0);
    const ScopedHandle h(
        CreateFileW(output.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(h) << "the output is still open";
}

testpattern::Pattern ExportJobFixture::Video(int width, int height, int64_t frames, uint32_t rate, uint32_t scale)
{
    return testpattern::VideoPattern(width, height, frames, rate, scale);
}

void ExportJobFixture::AddAudio(testpattern::Pattern& pattern, uint32_t rate, uint32_t channels, uint32_t bits,
                                int64_t samples, uint32_t scale)
{
    testpattern::AddAudio(pattern, rate, channels, bits, samples, scale);
}

} // namespace tarnix::test
