// The entry point of tarnixrc.dll, the Tarnix Reader Codec: an installable
// compressor/decompressor driver (ICM) that turns the converter's reference
// frames back into pictures. No exception leaves it.
#include "TCodecDriver.h"

#include <windows.h>

#include <new>

extern "C" __declspec(dllexport) LRESULT WINAPI DriverProc(DWORD_PTR driverId, HDRVR driver, UINT message,
                                                           LPARAM param1, LPARAM param2)
{
    try {
        return tarnix::codec::DriverMessage(driverId, driver, message, param1, param2);
    } catch (const std::bad_alloc&) {
        return tarnix::codec::FailedMessageResult(message, true);
    } catch (...) {
        return tarnix::codec::FailedMessageResult(message, false);
    }
}
