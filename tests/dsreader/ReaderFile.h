// One file opened through the built-in reader's own entry points, the way
// the plug-in host calls them, with reads that tests can check.
#pragma once

#include "dsreader/DirectShowPlugin.h"
#include "TDSSourceHandle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarnix::test {

class ReaderFile {
public:
    // Opens through OpenSource; Opened() says whether it worked.
    explicit ReaderFile(const std::wstring& path);
    ~ReaderFile();
    ReaderFile(const ReaderFile&) = delete;
    ReaderFile& operator=(const ReaderFile&) = delete;

    bool Opened() const { return handle_ != nullptr; }
    TRX_Result OpenResult() const { return openResult_; }
    TDSSourceHandle& Source() const { return *static_cast<TDSSourceHandle*>(handle_); }
    TRX_Handle Handle() const { return handle_; }
    void Close();

    uint32_t Kinds() const { return summary_.StreamKinds; }
    const TRX_VideoFormat& Video() const { return video_; }
    const TRX_AudioFormat& Audio() const { return audio_; }

    // One picture, as the host asks for it (a bottom-up buffer, negative
    // pitch); returned top-down with rows of the picture's stride.
    TRX_Result ReadPicture(int64_t frame, std::vector<uint8_t>& topDown);
    // The number drawn in frame `frame`, -1 when the read fails or the
    // picture shows no number.
    int FrameNumberAt(int64_t frame);
    int64_t Stride() const { return (int64_t(video_.Width) * 3 + 3) / 4 * 4; }

    // One audio read of `wanted` sample frames from `start` into a buffer of
    // `bufferBytes`; `delivered` gets the request's Delivered.
    TRX_Result ReadAudio(int64_t start, uint32_t wanted, uint32_t bufferBytes, std::string& bytes,
                         uint32_t& delivered);

    // Seeks the grabbers made since the open.
    int VideoSeeks() const { return Source().Video.Grabber->SeekCount(); }
    int AudioSeeks() const { return Source().Audio.Grabber->SeekCount(); }

private:
    TRX_Handle handle_ = nullptr;
    TRX_Result openResult_ = 0;
    TRX_SourceSummary summary_{};
    TRX_VideoFormat video_{};
    TRX_AudioFormat audio_{};
};

} // namespace tarnix::test
