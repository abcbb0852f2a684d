// The source of one export: opened through the plug-in list, and read
// either on the export's thread (no limits: tests, the codec) or on a
// thread of its own with time limits (TSourceThread: the converter), where
// a source that delivers nothing for the stall limit fails the job instead
// of holding the run.
#pragma once

#include "TPlainPicture.h"
#include "pluginhost/TRXFile.h"
#include "pluginhost/TSourceThread.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tarnix {

class TRXPluginList;

class TExportSource {
public:
    // Opens fileName (kinds video and audio) with its sound track
    // `soundTrack`. Throws what the list's Open throws, and with limits
    // ERXFileError when the open takes longer than OpenMs.
    TExportSource(TRXPluginList& list, const std::wstring& fileName, const std::optional<TSourceLimits>& limits,
                  int soundTrack = 0);

    const TRXFile* operator->() const { return file_; }

    // One read with extra 0: the plug-in's result. With limits, time spent
    // in reads that delivered nothing (a failed read, a sound read with
    // nothing delivered, a read that does not come back) adds up; when it
    // reaches StallMs, tarnix::Error kStatusSourceStalled is raised and the
    // source is left to its thread.
    int32_t Read(uint32_t kind, void* request);
    // Read for pictures, as TPlainPicture takes it.
    TPlainPicture::ReadFrame FrameReader()
    {
        return [this](TRX_FrameRequest& request) { return Read(RX_KIND_VIDEO, &request); };
    }

private:
    [[noreturn]] void ThrowStalled() const;

    TRXFilePtr direct_;
    std::unique_ptr<TSourceThread> thread_;
    const TRXFile* file_ = nullptr;
    uint32_t stallMs_ = 0;
    uint64_t quietMs_ = 0;  // time in reads since the last one that delivered
};

} // namespace tarnix
