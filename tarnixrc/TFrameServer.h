// One running frame server (tarnixsrv.exe) of this process, and the one
// place that starts them. A process has at most one server at a time; every
// codec instance of the process has its own channel on it
// (TServerChannel). A server that died or was ended stays the current one
// until someone asks for it again: then a new one starts.
//
// Starting: CreateProcess with only the client's own handles inherited
// (PROC_THREAD_ATTRIBUTE_HANDLE_LIST): its process handle (SYNCHRONIZE
// only; the server ends with it), the control section and two events, all
// unnamed. No other handle of the player goes along.
#pragma once

#include "CodecPlaces.h"
#include "NetworkPermission.h"
#include "TSharedView.h"

#include <tarnix/Lock.h>
#include <tarnix/UniqueHandle.h>

#include <windows.h>

#include <memory>
#include <string>

namespace tarnix::codec {

inline constexpr const wchar_t* kServerProgram = L"tarnixsrv.exe";

class TFrameServer {
public:
    // Starts the server at `program`; raises Error when it cannot.
    explicit TFrameServer(const std::wstring& program);
    // Leaves the server running: it ends with its last channel or with
    // this process.
    ~TFrameServer() = default;
    TFrameServer(const TFrameServer&) = delete;
    TFrameServer& operator=(const TFrameServer&) = delete;

    HANDLE Process() const { return process_.get(); }
    DWORD ProcessId() const { return processId_; }
    bool Alive() const;
    // Ends the server (a request that took too long).
    void Terminate();

    // Duplicates `handle` into the server; the value there, or 0 when it
    // cannot.
    uint32_t Give(HANDLE handle) const;

    // Announces a channel whose handles were given (Give) to the server;
    // false when the server refused it or is gone (the handles are its own
    // either way).
    bool OpenChannel(uint32_t section, uint32_t request, uint32_t reply, uint32_t registryRoot,
                     const TPluginPlaces& places, const TNetworkPermission& network, DWORD timeoutMs);

private:
    TLock lock_;  // one control request at a time
    ScopedHandle process_;
    DWORD processId_ = 0;
    ScopedHandle control_;
    TSharedView controlView_;
    ScopedHandle request_;
    ScopedHandle reply_;
};

// The server where this process's channels go: the running one, or a new
// one when there is none or it has ended. Raises Error with the line for
// the error picture when none can start (the program is missing).
std::shared_ptr<TFrameServer> CurrentFrameServer();

// Where the server program lies: beside the codec's DLL, else in the
// installed converter's folder; empty when in neither.
std::wstring FindServerProgram();

} // namespace tarnix::codec
