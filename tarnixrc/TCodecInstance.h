// One open of the codec for decompression (one ICOpen, one
// AVIStreamGetFrameOpen). It keeps the source that its reference frames
// name open, reopening only when the path changes, and the last picture it
// read, so that a repeated frame is a copy. Calls may come on any thread;
// the instance's lock makes them one at a time. The plug-in list, the opens
// and closes of sources and every read of the built-in DirectShow reader run
// on the instance's own reader thread, which lives in the multi-threaded
// apartment, so that no caller's thread has its COM apartment changed; the
// reads of a plug-in library run on the calling thread (its floating-point
// settings kept), which is several times faster. Several instances work at
// once, each with its own plug-in list, source and thread: a source that is
// opened through DirectShow may come back to this codec for another
// instance, and nothing is shared that such an open would wait for. It
// runs in the player's process (the InProcess setting) or in the frame
// server, one per channel.
#pragma once

#include "CodecPlaces.h"
#include "DecodeFormat.h"
#include "TFrameSource.h"
#include "TReaderThread.h"

#include "export/TPlainPicture.h"
#include "pluginhost/TRXPluginList.h"

#include <tarnix/Lock.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tarnix::codec {

class TCodecInstance : public TFrameSource {
public:
    // The plug-in list comes from `places`, or from the places of this
    // process (CurrentPluginPlaces) at the first open.
    explicit TCodecInstance(std::optional<TPluginPlaces> places = std::nullopt) : places_(std::move(places)) {}
    // Closes the source and the plug-in list on the reader thread, then ends
    // the thread.
    ~TCodecInstance() override;

    TCodecInstance(const TCodecInstance&) = delete;
    TCodecInstance& operator=(const TCodecInstance&) = delete;

    // Decodes the reference frame data[0, in.SizeImage) into `out`, laid out
    // as `layout`: ICERR_OK with the frame, otherwise an error result with
    // the error picture in `out`.
    long Decompress(const TBitmapHeader& in, const uint8_t* data, const TOutputLayout& layout, uint8_t* out) override;

private:
    // Opens the source that `path` names, after the checks that keep
    // devices, folders and reference AVIs out; on failure openError_ says
    // why.
    void Reopen(const std::string& path);
    void CloseSource() noexcept;
    long Fail(const std::wstring& message, const TOutputLayout& layout, uint8_t* out);

    std::optional<TPluginPlaces> places_;
    TLock lock_;
    std::unique_ptr<TReaderThread> thread_;
    // Made, used and destroyed on the reader thread only.
    std::unique_ptr<TRXPluginList> list_;
    TRXFilePtr source_;

    bool havePath_ = false;
    std::string path_;         // the record path the source belongs to
    std::wstring widePath_;
    std::wstring openError_;   // why path_ gives no pictures; empty when it does
    std::unique_ptr<TPlainPicture> picture_;
    int64_t pictureFrame_ = -1;  // the frame in picture_, -1 for none
};

} // namespace tarnix::codec
