// The export's benchmark program (not a test; scripts/bench export runs it
// beside ffmpeg and dd):
//   export_bench MODE WIDTH HEIGHT FRAMES OUTPUT.avi
// MODE: "plain" (pictures from the test-pattern plug-in), "reference",
// "writer" (the AVI writer alone, one fixed picture, no plug-in),
// "writer-fresh" (the same, each picture first filled anew on the same
// thread in one of three buffers, as the export's pictures are new data
// each time) or "reads"
// (the plug-in's picture reads alone, into two buffers in turn as the
// export does, nothing written; the output is not made). The
// source pattern goes next to the output. Prints one line of key=value
// figures: the time of the export itself (with the plug-ins probed before,
// as the program has them) and the process's peak working set.
#include "export/ExportJob.h"
#include "avi/TAviFile.h"
#include "avi/TFileSink.h"
#include "pluginhost/TRXPluginList.h"
#include "TestPattern.h"

#include <tarnix/Error.h>
#include <tarnix/TextConversion.h>

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(to.QuadPart - from.QuadPart) / double(f.QuadPart);
}

// The writer alone: what the export would write, without reading pictures;
// with `fresh`, each picture is filled anew before it is written; without
// `checkpoints`, the file on disk is not kept readable while it grows (what
// the checkpoints cost).
void WriteOnly(const std::wstring& output, int width, int height, int frames, bool fresh, bool checkpoints)
{
    const uint32_t stride = (uint32_t(width) * 3 + 3) & ~3u;
    std::vector<uint8_t> picture(size_t(stride) * height, 0x5A);
    std::vector<uint8_t> fresher[3];
    if (fresh)
        for (auto& buffer : fresher)
            buffer.assign(picture.size(), 0);
    tarnix::TAviFileOptions options;
    if (!checkpoints) {
        options.CheckpointMs = 0;
        options.CheckpointBytes = 0;
    }
    tarnix::TAviFile avi(std::make_unique<tarnix::TFileSink>(output), options);
    tarnix::TAviStreamInfo info;
    info.fccType = tarnix::avi::kStreamVideo;
    info.dwScale = 1;
    info.dwRate = 25;
    info.dwSuggestedBufferSize = uint32_t(picture.size());
    info.rcFrame = {0, 0, width, height};
    tarnix::TAviStream& v = avi.CreateStream(info);
    uint8_t bih[40] = {40};
    std::memcpy(bih + 4, &width, 4);
    std::memcpy(bih + 8, &height, 4);
    bih[12] = 1;
    bih[14] = 24;
    const uint32_t image = uint32_t(picture.size());
    std::memcpy(bih + 20, &image, 4);
    v.SetFormat(0, bih, 40);
    for (int i = 0; i < frames; ++i) {
        uint8_t* bytes = picture.data();
        if (fresh) {
            bytes = fresher[i % 3].data();
            std::memset(bytes, uint8_t(i), picture.size());
        }
        v.Write(i, 1, bytes, image, tarnix::avi::kAviifKeyframe);
    }
    avi.Close();
}

// The plug-in's reads alone: what the export's own thread does per frame.
void ReadOnly(tarnix::TRXPluginList& list, const std::wstring& source, int frames)
{
    tarnix::TRXFilePtr file = list.Open(source, RX_KIND_VIDEO);
    const int32_t stride = int32_t((uint32_t(file->Video.Width) * 3 + 3) & ~3u);
    std::vector<uint8_t> buffers[2];
    for (auto& b : buffers)
        b.assign(size_t(stride) * file->Video.Height, 0);
    for (int i = 0; i < frames; ++i) {
        TRX_FrameRequest request{};
        request.Size = RX_SIZE_FRAME_REQUEST;
        request.Frame = i;
        request.Buffer = buffers[i % 2].data() + size_t(file->Video.Height - 1) * stride;
        request.Pitch = -stride;
        file->Read(RX_KIND_VIDEO, &request, 0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: export_bench plain|plain-limited|reference|writer|writer-fresh|writer-nocheckpoints|reads WIDTH HEIGHT FRAMES OUTPUT.avi\n");
        return 2;
    }
    const std::string mode = argv[1];
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    const int frames = std::atoi(argv[4]);
    const std::wstring output = tarnix::text::FromAnsi(argv[5]);

    LARGE_INTEGER start, end;
    try {
        if (mode == "writer" || mode == "writer-fresh" || mode == "writer-nocheckpoints") {
            QueryPerformanceCounter(&start);
            WriteOnly(output, width, height, frames, mode == "writer-fresh", mode != "writer-nocheckpoints");
            QueryPerformanceCounter(&end);
        } else {
            const testpattern::Pattern pattern = testpattern::VideoPattern(width, height, frames, 25);
            const std::wstring source = output + L".tpat";
            {
                std::ofstream out(source.c_str(), std::ios::binary);
                out << testpattern::Text(pattern);
            }
            tarnix::TRXPluginList list;  // the test-pattern plug-in beside this program
            // The program probes its plug-ins once, for the open dialog's
            // filter, when its window opens; no export pays for that (a
            // probe loads and unloads the plug-in: 3-4 ms).
            list.BuildFilter(RX_KIND_VIDEO, L"Movie Files (%s)|%s", L"");
            if (mode == "reads") {
                QueryPerformanceCounter(&start);
                ReadOnly(list, source, frames);
                QueryPerformanceCounter(&end);
            } else {
                tarnix::TConvertJobItem job;
                job.Source = source;
                job.Output = output;
                job.ExportVideo = true;
                job.Reference = mode == "reference";
                // "plain-limited": the converter's way, the source opened
                // and read on a thread of its own with time limits.
                tarnix::ExportHooks hooks;
                if (mode == "plain-limited")
                    hooks.SourceLimits = tarnix::TSourceLimits{};
                QueryPerformanceCounter(&start);
                tarnix::ExportJob(job, list, hooks);
                QueryPerformanceCounter(&end);
            }
            DeleteFileW(source.c_str());
        }
    } catch (const tarnix::Error& e) {
        std::fprintf(stderr, "export failed: %s\n", e.what());
        return 1;
    }

    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    const double seconds = Seconds(start, end);
    const double pictureBytes = double(frames) * width * height * 3;
    std::printf("seconds=%.3f frames_per_s=%.0f mb_per_s=%.1f peak_mb=%.1f\n", seconds, frames / seconds,
                pictureBytes / 1e6 / seconds, double(memory.PeakWorkingSetSize) / 1048576.0);
    return 0;
}
