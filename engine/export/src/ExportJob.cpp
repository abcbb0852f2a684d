#include "ExportJob.h"

#include "ExportFormats.h"
#include "ExportMessages.h"
#include "JobProgress.h"
#include "ProgressText.h"
#include "TExportSource.h"
#include "TPlainPicture.h"
#include "TSampleWriter.h"
#include "avi/TAviFile.h"
#include "avi/TFileSink.h"
#include "pluginhost/TRXPluginList.h"

#include <tarnix/Error.h>
#include <tarnix/UniqueHandle.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace tarnix {

namespace {

constexpr uint32_t kProgressIntervalMs = 200;
constexpr uint32_t kTransferBytes = 65536;  // one audio chunk at most
constexpr double kPercent = 100.0;
// Buffers between the plug-in's reads and the writer thread: one being
// written, one read into, and one spare. With two, the writer found no
// picture waiting at 157 to 721 of 900 frames of 720x480 (the export's
// thread was still waking up after its buffer came free: about 75 us a
// time on this machine); with three, at 35 to 346, each wait shorter.
constexpr size_t kWriterBuffers = 3;

// Whether both paths name one existing file: the same volume and file
// index, whatever the spelling (case, short names, relative parts, links).
bool IsSameExistingFile(const std::wstring& a, const std::wstring& b)
{
    auto identify = [](const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
        if (path.empty())
            return false;
        const ScopedHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        return file && GetFileInformationByHandle(file.get(), &info) == TRUE;
    };
    BY_HANDLE_FILE_INFORMATION ia, ib;
    return identify(a, ia) && identify(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

// Progress of one loop: the first step always reports, later ones when more
// than 200 ms have passed since the last report.
class TProgress {
public:
    TProgress(const ExportHooks& hooks, const wchar_t* pattern, std::wstring separator)
        : hooks_(hooks), pattern_(pattern), separator_(std::move(separator))
    {
    }

    // `value` is the status text's percentage; `job` the job's progress
    // from 0 to 1.
    void Step(double value, double job)
    {
        const uint32_t now = Tick();
        if (reported_ && std::llabs(int64_t(now) - int64_t(last_)) <= int64_t(kProgressIntervalMs))
            return;
        reported_ = true;
        if (hooks_.Progress)
            hooks_.Progress(job);
        if (hooks_.SetStatus)
            hooks_.SetStatus(FormatProgress(pattern_, value, separator_));
        last_ = Tick();
        if (hooks_.ProcessMessages)
            hooks_.ProcessMessages();
        if (hooks_.AbortRequested && hooks_.AbortRequested())
            throw EAbort();
    }

private:
    uint32_t Tick() const { return hooks_.TickCount ? hooks_.TickCount() : GetTickCount(); }

    const ExportHooks& hooks_;
    const wchar_t* pattern_;
    std::wstring separator_;
    bool reported_ = false;
    uint32_t last_ = 0;
};

// The settings of the job, taken once at the start.
struct TJobSettings {
    std::wstring Source;
    std::wstring Output;
    bool ExportVideo;
    bool ExportAudio;
    bool Reference;
    int SoundTrack;
};

} // namespace

void ExportJob(const TConvertJobItem& job, TRXPluginList& list, const ExportHooks& hooks)
{
    const TJobSettings settings{job.Source,      job.Output,    job.ExportVideo,
                                job.ExportAudio, job.Reference, job.SoundTrack};
    const std::wstring separator = UserDecimalSeparator();

    if (hooks.SetStatus)
        hooks.SetStatus(kStatusOpenFile);

    // Declared in the order of acquisition, so that they go in reverse:
    // the writer with its buffers, then the AVI file (closing it completes
    // it), then the source.
    TExportSource source(list, settings.Source, hooks.SourceLimits, settings.SoundTrack);
    // An output that names the source (in any spelling) would delete the
    // movie being converted.
    if (IsSameExistingFile(settings.Output, source->FileName))
        throw Error(kCannotCreateAviFile);
    DeleteFileW(settings.Output.c_str());  // the result does not matter: the writer replaces the file anyway
    TAviFile avi(std::make_unique<TFileSink>(settings.Output));

    const TRX_VideoFormat& video = source->Video;
    const TRX_AudioFormat& audio = source->Audio;
    TAviStream* videoStream = nullptr;
    TAviStream* audioStream = nullptr;
    // Plain mode: the pictures' size and how they are read; the buffers
    // are the writer's.
    std::unique_ptr<TPlainPicture> picture;
    size_t pictureBytes = 0;
    std::unique_ptr<TReferenceFrame> referenceFrame;

    if (settings.ExportVideo) {
        uint32_t compression = kReferenceCompression;
        if (settings.Reference) {
            referenceFrame = std::make_unique<TReferenceFrame>(ReferencePathBytes(source->FileName));
        } else {
            picture = std::make_unique<TPlainPicture>(video, TPlainPicture::NoBuffer{});
            pictureBytes = picture->Size();
            compression = avi::kBitmapCompressionRgb;
        }
        videoStream = &avi.CreateStream(VideoStreamInfo(video, settings.Reference));
        const auto format = BitmapInfoHeader(video, compression);
        videoStream->SetFormat(0, format.data(), uint32_t(format.size()));
        // Pixels that are not square are said in the stream's headers (both
        // modes: the reference stream's pictures have the source's shape).
        const TPixelAspect aspect = source->Properties.PixelAspect;
        if (aspect.NotSquare())
            videoStream->SetPixelAspect(aspect.Width, aspect.Height);
    }

    uint16_t blockAlign = 0;
    if (settings.ExportAudio) {
        if (audio.Scale == 0)
            throw Error(kDivisionByZero);
        blockAlign = BlockAlign(audio);
        audioStream = &avi.CreateStream(AudioStreamInfo(audio, blockAlign));
        const auto format = WaveFormat(audio, blockAlign);
        audioStream->SetFormat(0, format.data(), uint32_t(format.size()));
    }

    // The picture buffers (plain mode) and the audio chunks' buffers are the
    // writer's; it is made after the streams, so that the thread never sees
    // the file while its layout can still change. Declared after the file:
    // it ends (writing what it was handed) before the file is closed.
    std::unique_ptr<TSampleWriter> writer;
    if (pictureBytes != 0 || audioStream) {
        try {
            // Zero-filled: a frame whose read fails before any read
            // succeeded is written black, not from uninitialised memory.
            writer = std::make_unique<TSampleWriter>(kWriterBuffers,
                                                     std::max<size_t>(pictureBytes, audioStream ? kTransferBytes : 0));
        } catch (const std::bad_alloc&) {
            throw Error(kCannotCreateAviFile);
        } catch (const Error&) {
            throw Error(kCannotCreateAviFile);  // no thread to be had
        }
    }

    if (hooks.ProcessMessages)
        hooks.ProcessMessages();

    // Each part's share of the job: the bytes it writes.
    // (the frames the video loop writes: its count as a signed 32-bit number)
    const int32_t frames = int32_t(uint32_t(uint64_t(video.FrameCount)));
    const uint64_t videoFrames = videoStream && frames > 0 ? uint64_t(frames) : 0;
    const uint64_t frameBytes = referenceFrame ? referenceFrame->Size() : pictureBytes;
    const uint64_t audioBytes =
        audioStream && audio.SampleCount > 0 ? uint64_t(audio.SampleCount) * blockAlign : 0;
    const TJobProgress jobProgress(videoFrames * frameBytes, audioBytes);

    // A failure or a Stop from here on says what the file holds: the
    // writer writes what it was handed, the file is closed (as the
    // destructors would), and the streams' lengths are what it has.
    bool inVideo = videoStream != nullptr;
    auto stoppedAt = [&] {
        try {
            writer.reset();
            avi.Close();
        } catch (...) {
            // The failure that got here is the one that counts.
        }
        if (inVideo)
            return StoppedAt(true, videoStream->Length(), uint64_t(uint32_t(uint64_t(video.FrameCount))));
        return StoppedAt(false, audioStream ? uint64_t(audioStream->Length()) : 0, uint64_t(audio.SampleCount));
    };
    try {
    if (videoStream) {
        // The frame count is taken as a signed 32-bit number: AVI streams
        // address frames with 32-bit positions.
        const auto count = int32_t(uint32_t(uint64_t(video.FrameCount)));
        const double total = double(video.FrameCount);
        TProgress progress(hooks, kStatusExportVideo, separator);
        for (int32_t i = 0; i < count; ++i) {
            if (referenceFrame) {
                // Written here: there is no read to overlap, and the writer
                // holds nothing yet (the audio comes after the video).
                referenceFrame->SetFrame(i);
                videoStream->Write(i, 1, referenceFrame->Data(), referenceFrame->Size(), avi::kAviifKeyframe);
            } else {
                // Read into a buffer of the writer while it writes the
                // pictures before.
                uint8_t* bytes = pictureBytes != 0 ? writer->NextBuffer() : nullptr;
                // A failed read leaves the picture as it was: this frame
                // gets the one written before (black before the first).
                const int32_t result = picture->ReadInto(source.FrameReader(), i, bytes);
                if (bytes) {
                    if (result != RX_OK && writer->LastBuffer())
                        std::memcpy(bytes, writer->LastBuffer(), pictureBytes);
                    writer->Write(*videoStream, i, 1, uint32_t(pictureBytes), avi::kAviifKeyframe);
                } else {
                    // A picture of 0 bytes; the writer holds nothing yet.
                    videoStream->Write(i, 1, nullptr, 0, avi::kAviifKeyframe);
                }
            }
            progress.Step(double(i) / total * kPercent, jobProgress.Video(double(i + 1) / total));
        }
    }

    inVideo = false;
    if (audioStream) {
        const int64_t count = audio.SampleCount;
        int64_t pos = 0;
        if (pos < count && blockAlign == 0)
            throw Error(kDivisionByZero);
        TProgress progress(hooks, kStatusExportAudio, separator);
        while (pos < count) {
            uint8_t* transfer = writer->NextBuffer();
            TRX_SampleRequest request{};
            request.Size = RX_SIZE_SAMPLE_REQUEST;
            request.Start = pos;
            request.Wanted = uint32_t(std::min<int64_t>(kTransferBytes / blockAlign, count - pos));
            request.Delivered = 0;
            request.BufferBytes = kTransferBytes;
            request.Buffer = transfer;
            const int32_t result = source.Read(RX_KIND_AUDIO, &request);
            // A plug-in that claims more than it was asked for has written
            // past what it may; its samples are not taken.
            if (result != RX_OK || request.Delivered == 0 || request.Delivered > request.Wanted)
                break;
            writer->Write(*audioStream, int32_t(uint32_t(uint64_t(pos))), int32_t(request.Delivered),
                          request.Delivered * blockAlign, 0);
            pos += request.Delivered;
            progress.Step(double(pos) / double(count) * kPercent, jobProgress.Audio(double(pos) / double(count)));
        }
    }

    if (writer) {
        writer->Finish();
        writer.reset();
    }
    } catch (const EAbort&) {
        throw EExportStopped(stoppedAt());
    } catch (const Error& failure) {
        std::wstring text = failure.Message();
        throw Error(text + L" (" + stoppedAt() + L")");
    }
    avi.Close();
}

std::wstring StoppedAt(bool inVideo, uint64_t done, uint64_t total)
{
    return (inVideo ? L"stopped at frame " : L"stopped at audio sample ") + std::to_wstring(done) + L" of " +
           std::to_wstring(total);
}

} // namespace tarnix
