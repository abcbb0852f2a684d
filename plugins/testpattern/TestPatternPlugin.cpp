// The test-pattern plug-in: serves the movie that a *.tpat file describes.
// Ships next to the converter, so that a movie of any shape can be made
// without large files.
#include "TestPattern.h"
#include "Tarnix.h"

#include <tarnix/UniqueHandle.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr const char kDescription[] = "Tarnix Test Pattern";
constexpr const char kFileFilter[] = "Test Patterns (*.tpat)|*.tpat";
constexpr DWORD kMaxFileBytes = 65536;  // a pattern file is a few lines

constexpr TRX_Result kFailed = 1;
// Where a faulting read writes: the top page, never mapped (Wine maps the
// lowest 64 KiB after a first fault there).
constexpr uintptr_t kFaultAddress = 0xFFFFF000;

struct Source {
    testpattern::Pattern Pattern;
    // One run of 512 pixels of the current frame; a row of the picture is a
    // window into it (red repeats every 256 pixels).
    std::vector<uint8_t> Run;
    int64_t RunFrame = -1;
};

void CopyText(char (&field)[256], const char* text)
{
    std::strncpy(field, text, 255);
    field[255] = 0;
}

bool ReadWholeFile(const char* path, std::string& text)
{
    const tarnix::ScopedHandle file(
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    DWORD size = GetFileSize(file.get(), nullptr);
    if (size == INVALID_FILE_SIZE || size > kMaxFileBytes)
        return false;
    text.resize(size);
    DWORD got = 0;
    return size == 0 || (ReadFile(file.get(), text.data(), size, &got, nullptr) == TRUE && got == size);
}

TRX_Result WINAPI OpenSource(const char* fileName, TRX_Handle* handle)
{
    if (!fileName || !handle)
        return kFailed;
    try {
        std::string text;
        if (!ReadWholeFile(fileName, text))
            return kFailed;
        auto source = std::make_unique<Source>();
        std::string error;
        if (!testpattern::Parse(text, source->Pattern, error))
            return kFailed;
        *handle = source.release();
        return RX_OK;
    } catch (...) {
        return kFailed;
    }
}

TRX_Result WINAPI CloseSource(TRX_Handle handle)
{
    delete static_cast<Source*>(handle);
    return RX_OK;
}

TRX_Result WINAPI GetSourceSummary(TRX_Handle handle, TRX_SourceSummary* summary)
{
    auto* source = static_cast<Source*>(handle);
    if (!source || !summary || summary->Size != RX_SIZE_SOURCE_SUMMARY)
        return kFailed;
    summary->StreamKinds = (source->Pattern.HasVideo ? RX_KIND_VIDEO : 0) | (source->Pattern.HasAudio ? RX_KIND_AUDIO : 0);
    return RX_OK;
}

TRX_Result WINAPI GetStreamFormat(TRX_Handle handle, uint32_t kind, void* format)
{
    auto* source = static_cast<Source*>(handle);
    if (!source || !format)
        return kFailed;
    const testpattern::Pattern& s = source->Pattern;
    if (kind == RX_KIND_VIDEO && s.HasVideo) {
        auto* video = static_cast<TRX_VideoFormat*>(format);
        if (video->Size != RX_SIZE_VIDEO_FORMAT)
            return kFailed;
        video->FrameCount = s.Frames;
        video->Rate = s.FrameRate;
        video->Scale = s.FrameScale;
        video->Width = s.Width;
        video->Height = s.Height;
        video->BitCount = 24;
        return RX_OK;
    }
    if (kind == RX_KIND_AUDIO && s.HasAudio) {
        auto* audio = static_cast<TRX_AudioFormat*>(format);
        if (audio->Size != RX_SIZE_AUDIO_FORMAT)
            return kFailed;
        audio->SampleCount = s.Samples;
        audio->Rate = s.SampleRate;
        audio->Scale = s.SampleScale;
        audio->Channels = s.Channels;
        audio->BitsPerSample = s.Bits;
        audio->BlockAlign = s.Channels * (s.Bits / 8);
        return RX_OK;
    }
    return kFailed;
}

TRX_Result ReadPicture(Source& source, TRX_FrameRequest& request)
{
    const testpattern::Pattern& s = source.Pattern;
    if (request.Size != RX_SIZE_FRAME_REQUEST || request.Frame < 0 || request.Frame >= s.Frames ||
        !request.Buffer || request.Pitch == 0)
        return kFailed;
    if (s.VideoDelayMs != 0)
        Sleep(s.VideoDelayMs);
    if (s.VideoFault >= 0 && request.Frame >= s.VideoFault)
        *reinterpret_cast<volatile uint8_t*>(kFaultAddress) = 0;
    if (s.VideoFail >= 0 && request.Frame >= s.VideoFail)
        return kFailed;
    if (source.RunFrame != request.Frame) {
        source.Run.resize(512 * 3);
        for (int i = 0; i < 512; ++i)
            testpattern::Pixel(request.Frame, i, 0, &source.Run[i * 3]);
        source.RunFrame = request.Frame;
    }
    auto* row = static_cast<uint8_t*>(request.Buffer);
    for (int y = 0; y < s.Height; ++y, row += request.Pitch) {
        // Red of pixel (x, y) equals red of run pixel x + 2y, and the run
        // repeats every 256 pixels.
        int offset = (2 * y) & 255;
        int x = 0;
        while (x < s.Width) {
            int n = std::min(s.Width - x, 256);
            std::memcpy(row + x * 3, &source.Run[offset * 3], n * 3);
            x += n;
        }
    }
    return RX_OK;
}

TRX_Result ReadSamples(Source& source, TRX_SampleRequest& request)
{
    const testpattern::Pattern& s = source.Pattern;
    if (request.Size != RX_SIZE_SAMPLE_REQUEST || !request.Buffer || request.BufferBytes == 0 || request.Start < 0)
        return kFailed;
    const uint32_t bytes = s.Bits / 8;
    const uint32_t block = s.Channels * bytes;
    if (block == 0)
        return kFailed;
    request.Delivered = 0;
    int64_t count = std::min<int64_t>(request.Wanted, request.BufferBytes / block);
    count = std::min<int64_t>(count, std::max<int64_t>(s.Samples - request.Start, 0));
    if (s.AudioLimit >= 0)
        count = std::min<int64_t>(count, s.AudioLimit);
    auto* out = static_cast<uint8_t*>(request.Buffer);
    for (int64_t i = 0; i < count; ++i) {
        const int64_t frame = request.Start + i;
        for (uint32_t c = 0; c < s.Channels; ++c)
            for (uint32_t b = 0; b < bytes; ++b)
                *out++ = testpattern::SampleByte(frame, c, b);
    }
    request.Delivered = static_cast<uint32_t>(count);
    return RX_OK;
}

TRX_Result WINAPI ReadStream(TRX_Handle handle, uint32_t kind, void* request)
{
    auto* source = static_cast<Source*>(handle);
    if (!source || !request)
        return kFailed;
    try {
        if (kind == RX_KIND_VIDEO && source->Pattern.HasVideo)
            return ReadPicture(*source, *static_cast<TRX_FrameRequest*>(request));
        if (kind == RX_KIND_AUDIO && source->Pattern.HasAudio)
            return ReadSamples(*source, *static_cast<TRX_SampleRequest*>(request));
    } catch (...) {
    }
    return kFailed;
}

} // namespace

extern "C" {

__declspec(dllexport) TRX_Result WINAPI rxGetPluginInfo(TRX_PluginSummary* summary)
{
    if (!summary || summary->Size != RX_SIZE_PLUGIN_SUMMARY)
        return kFailed;
    summary->Version = 1;
    summary->Revision = 0;
    summary->StreamKinds = RX_KIND_VIDEO | RX_KIND_AUDIO;
    CopyText(summary->Description, kDescription);
    CopyText(summary->FileFilter, kFileFilter);
    return RX_OK;
}

__declspec(dllexport) TRX_Result WINAPI rxGetPluginFunc(TRX_PluginEntries* entries)
{
    if (!entries || entries->Size != RX_SIZE_PLUGIN_ENTRIES)
        return kFailed;
    entries->OpenSource = OpenSource;
    entries->CloseSource = CloseSource;
    entries->GetSourceSummary = GetSourceSummary;
    entries->GetStreamFormat = GetStreamFormat;
    entries->ReadStream = ReadStream;
    return RX_OK;
}

} // extern "C"
