// Time stamps of a first picture through the frame server, for finding
// where its time goes (the codec benchmark prints them). Off unless the
// environment variable TARNIX_SERVER_TRACE names a file: then the codec in
// the player's process and the server (which inherits the variable) append
// lines "MILLISECONDS PROCESS STEP" to it, the milliseconds of
// QueryPerformanceCounter, which both processes read from one clock.
#pragma once

namespace tarnix::codec {

inline constexpr const wchar_t* kServerTraceVariable = L"TARNIX_SERVER_TRACE";

// Whether the variable is set now.
bool ServerTraceOn() noexcept;
// Appends one line for `step` when tracing is on; nothing otherwise.
void TraceServerStep(const char* step) noexcept;

} // namespace tarnix::codec
