// The driver behind DriverProc: the messages of an installable
// compressor/decompressor for the reference stream ("vidc", "trnx"), the
// open instances, and the driver's load and unload. The platform sends
// DRV_LOAD, DRV_ENABLE, a session DRV_OPEN without ICOPEN, then one DRV_OPEN
// with ICOPEN per ICOpen (per AVIStreamGetFrameOpen); after the last close
// DRV_CLOSE, DRV_DISABLE, DRV_FREE, and the DLL is unloaded (measured under
// Wine). DRV_FREE leaves nothing behind, no instance and no thread; the DLL
// itself stays loaded from its first DRV_LOAD on (see PinModule), because
// each unload of the static runtime leaks handles.
#pragma once

#include <windows.h>

namespace tarnix::codec {

// One message; raises on failures that the caller turns into a result.
LRESULT DriverMessage(DWORD_PTR driverId, HDRVR driver, UINT message, LPARAM param1, LPARAM param2);

// The result of an exception that reached DriverProc for `message`.
LRESULT FailedMessageResult(UINT message, bool outOfMemory) noexcept;

} // namespace tarnix::codec
