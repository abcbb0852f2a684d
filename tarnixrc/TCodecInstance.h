// One open of the codec for decompression (one ICOpen, one
// AVIStreamGetFrameOpen). It keeps the last few sources that its reference
// frames named open (kKeptSources), each with the last picture read from
// it, so that frames that alternate between sources do not reopen them and
// a repeated frame is a copy. Every path is checked before anything opens
// it (TCheckedSource), and a source that failed is remembered as such. Calls may come on any thread;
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
#include "NetworkPermission.h"
#include "TCheckedSource.h"
#include "TFrameSource.h"
#include "TReaderThread.h"

#include "export/TPlainPicture.h"
#include "pluginhost/TRXPluginList.h"

#include <tarnix/Lock.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnix::codec {

class TCodecInstance : public TFrameSource {
public:
    // The plug-in list comes from `places`, or from the places of this
    // process (CurrentPluginPlaces) at the first open; the network sources
    // allowed from `network`, or from this process's settings now. The
    // checks that touch a source's file must answer within `openLimitMs`
    // (by default ServerTimeoutMs, for the decoding in the player's
    // process); INFINITE in the frame server, where the client's limit on
    // the whole frame ends the server instead.
    explicit TCodecInstance(std::optional<TPluginPlaces> places = std::nullopt,
                            std::optional<TNetworkPermission> network = std::nullopt,
                            std::optional<DWORD> openLimitMs = std::nullopt);
    // Closes the source and the plug-in list on the reader thread, then ends
    // the thread.
    ~TCodecInstance() override;

    TCodecInstance(const TCodecInstance&) = delete;
    TCodecInstance& operator=(const TCodecInstance&) = delete;

    // Decodes the reference frame data[0, in.SizeImage) into `out`, laid out
    // as `layout`: ICERR_OK with the frame, otherwise an error result with
    // the error picture in `out`.
    long Decompress(const TBitmapHeader& in, const uint8_t* data, const TOutputLayout& layout, uint8_t* out) override;

    // How many sources an instance keeps open: a reference AVI made from
    // a few sources (an edit of clips) plays without reopening any; each
    // source through DirectShow holds two filter graphs.
    static constexpr size_t kKeptSources = 4;

private:
    struct TSource {
        std::string Record;    // the record's path bytes the source belongs to
        std::wstring Path;     // those bytes as text
        std::wstring Error;    // why the source gives no pictures; empty when it does
        TRXFilePtr File;       // opened and given back on the reader thread only
        std::unique_ptr<TPlainPicture> Picture;
        int64_t PictureFrame = -1;  // the frame in Picture, -1 for none
    };

    // The source of `record`, first in sources_; opened (or its failure
    // noted) when it is not kept, the least recently used one closed.
    TSource& SourceFor(const std::string& record);
    // Opens the source that `source.Path` names, after the checks that keep
    // devices, network paths, folders and reference AVIs out; on failure
    // source.Error says why.
    void Open(TSource& source);
    void Close(TSource& source) noexcept;
    // The checked source of `path`, or nothing with `error` set.
    std::unique_ptr<TCheckedSource> Check(const std::wstring& path, std::wstring& error);
    long Fail(const std::wstring& message, const TOutputLayout& layout, uint8_t* out);

    std::optional<TPluginPlaces> places_;
    TNetworkPermission network_;
    DWORD openLimitMs_;
    TLock lock_;
    std::unique_ptr<TReaderThread> thread_;
    // Made, used and destroyed on the reader thread only.
    std::unique_ptr<TRXPluginList> list_;
    std::vector<std::unique_ptr<TSource>> sources_;  // the most recently used first
};

} // namespace tarnix::codec
