// A source filter of the reader's own: one output pin that serves a file's
// bytes with a few of them laid over (SoundTrackPatches), through
// IAsyncReader as the platform's file source does. Only the reader's graph
// builder uses it, to show Wine's decoding splitter a file with all sound
// tracks but one hidden.
#pragma once

#include "SoundTrackPatches.h"

#include "dsframework/TDirectShowFilter.h"

#include <tarnix/ComPtr.h>

#include <string>
#include <vector>

namespace tarnix {

class TPatchedFileSource : public TDirectShowFilter {
public:
    // The filter for `fileName` read with `patches`, with its one output
    // pin, or null when the file cannot be opened for reading.
    static ComPtr<IBaseFilter> ForFile(const std::wstring& fileName, std::vector<TBytePatch> patches);

    GUID FilterClassID() override;
    std::string FilterName() override;

protected:
    ~TPatchedFileSource() override = default;

private:
    TPatchedFileSource() = default;
};

} // namespace tarnix
