// The built-in reader "DirectShow Multimedia File Reader": a frame-server
// plug-in compiled into the converter. It offers the host the same entry
// points as a plug-in library, through a TRX_PluginClass record, and serves
// any file that the platform's DirectShow can play.
//
// Every function returns 0 for success and E_FAIL for every failure; no
// exception leaves any of them.
#pragma once

#include <Tarnix.h>

namespace tarnix {

// The reader's record, for the plug-in list.
const TRX_PluginClass& DirectShowPluginClass();

// The reader's priority in a plug-in list: after every plug-in library, so
// that it takes the files that no external plug-in accepts.
inline constexpr int kDirectShowReaderPriority = -1;

// The entry points of the record and of its entry table.
TRX_Result WINAPI DSGetInfo(TRX_PluginSummary* summary);
TRX_Result WINAPI DSGetEntries(TRX_PluginEntries* entries);
TRX_Result WINAPI DSOpenSource(const char* fileName, TRX_Handle* handle);
TRX_Result WINAPI DSCloseSource(TRX_Handle handle);
TRX_Result WINAPI DSGetSourceSummary(TRX_Handle handle, TRX_SourceSummary* summary);
TRX_Result WINAPI DSGetStreamFormat(TRX_Handle handle, uint32_t kind, void* format);
TRX_Result WINAPI DSReadStream(TRX_Handle handle, uint32_t kind, void* request);

// OpenSource with the decoder choices of the two grabbers (0: let the
// platform render the file).
TRX_Result OpenSourceWith(const char* fileName, TRX_Handle* handle, int videoDecoderChoice,
                          int audioDecoderChoice);

} // namespace tarnix
