#include "TFrameServer.h"

#include "CodecMessages.h"
#include "ServerProtocol.h"
#include "ServerTrace.h"

#include <tarnix/Error.h>
#include <tarnix/Format.h>

#include <algorithm>
#include <vector>

namespace tarnix::codec {

using namespace server;

namespace {

// The exit code of a server that the codec ended.
constexpr UINT kTerminatedExit = 0xC0DEC0DE;

std::wstring Beside(std::wstring directory)
{
    if (directory.empty())
        return {};
    if (directory.back() != L'\\' && directory.back() != L'/')
        directory += L'\\';
    return directory + kServerProgram;
}

bool IsFile(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// An inheritable copy of one of this process's handles, for the server's
// start only.
ScopedHandle Inheritable(HANDLE handle, DWORD access, DWORD options)
{
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, access, TRUE, options))
        throw Error(L"DuplicateHandle failed");
    return ScopedHandle(copy);
}

ScopedHandle NewEvent()
{
    ScopedHandle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!event)
        throw Error(L"CreateEvent failed");
    return event;
}

void CopyPath(const std::wstring& path, uint32_t& units, char16_t* field)
{
    units = uint32_t(std::min<size_t>(path.size(), kMaxPathUnits));
    std::copy_n(path.data(), units, field);
    field[units] = 0;
}

// The allowed servers, joined by ';'. A name that no longer fits is left
// out whole: cut short, it could name another server.
void CopyServers(const std::vector<std::wstring>& servers, uint32_t& units, char16_t* field)
{
    std::wstring list;
    for (const std::wstring& server : servers) {
        const size_t more = (list.empty() ? 0 : 1) + server.size();
        if (list.size() + more > kMaxServerListUnits)
            break;
        if (!list.empty())
            list += L';';
        list += server;
    }
    CopyPath(list, units, field);
}

struct TCurrentServer {
    TLock Lock;
    std::shared_ptr<TFrameServer> Server;
};

TCurrentServer& Current()
{
    static TCurrentServer current;
    return current;
}

} // namespace

std::wstring FindServerProgram()
{
    for (const std::wstring& candidate : {Beside(CodecDirectory()), Beside(InstalledConverterDirectory())})
        if (!candidate.empty() && IsFile(candidate))
            return candidate;
    return {};
}

TFrameServer::TFrameServer(const std::wstring& program)
    : control_(CreateSharedSection(sizeof(TControlBlock))), request_(NewEvent()), reply_(NewEvent())
{
    if (!control_)
        throw Error(L"CreateFileMapping failed");
    controlView_ = TSharedView(control_.get(), sizeof(TControlBlock));
    if (!controlView_.Valid())
        throw Error(L"MapViewOfFile failed");

    const ScopedHandle client = Inheritable(GetCurrentProcess(), SYNCHRONIZE, 0);
    const ScopedHandle control = Inheritable(control_.get(), 0, DUPLICATE_SAME_ACCESS);
    const ScopedHandle request = Inheritable(request_.get(), 0, DUPLICATE_SAME_ACCESS);
    const ScopedHandle reply = Inheritable(reply_.get(), 0, DUPLICATE_SAME_ACCESS);
    HANDLE inherited[] = {client.get(), control.get(), request.get(), reply.get()};

    SIZE_T listBytes = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listBytes);
    std::vector<uint8_t> listMemory(listBytes);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listMemory.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &listBytes))
        throw Error(L"InitializeProcThreadAttributeList failed");
    struct TListScope {
        LPPROC_THREAD_ATTRIBUTE_LIST List;
        ~TListScope() { DeleteProcThreadAttributeList(List); }
    } listScope{list};
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr,
                                   nullptr))
        throw Error(L"UpdateProcThreadAttribute failed");

    std::wstring command = L"\"" + program + L"\"";
    for (HANDLE handle : inherited)
        command += L" " + std::to_wstring(WireHandle(handle));
    std::wstring directory = program.substr(0, program.find_last_of(L"\\/") + 1);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = list;
    PROCESS_INFORMATION started{};
    TraceServerStep("client: CreateProcess");
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                        EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr,
                        directory.empty() ? nullptr : directory.c_str(), &startup.StartupInfo, &started))
        throw Error(Format(kMsgServerNotStarted, {program}));
    process_.reset(started.hProcess);
    processId_ = started.dwProcessId;
    CloseHandle(started.hThread);
    TraceServerStep("client: process created");
}

bool TFrameServer::Alive() const
{
    return WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

void TFrameServer::Terminate()
{
    TerminateProcess(process_.get(), kTerminatedExit);
    WaitForSingleObject(process_.get(), INFINITE);  // its end is quick; the next server must not meet it
}

uint32_t TFrameServer::Give(HANDLE handle) const
{
    HANDLE remote = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, process_.get(), &remote, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return 0;
    return WireHandle(remote);
}

bool TFrameServer::OpenChannel(uint32_t section, uint32_t request, uint32_t reply, uint32_t registryRoot,
                               const TPluginPlaces& places, const TNetworkPermission& network, DWORD timeoutMs)
{
    std::lock_guard lock(lock_);
    auto* block = controlView_.As<TControlBlock>();
    block->Version = kProtocolVersion;
    block->Command = kOpenChannel;
    block->ChannelSection = section;
    block->RequestEvent = request;
    block->ReplyEvent = reply;
    block->PluginRegistryRoot = registryRoot;
    CopyPath(places.CodecDirectory, block->CodecDirectoryUnits, block->CodecDirectory);
    CopyPath(places.InstallDirectory, block->InstallDirectoryUnits, block->InstallDirectory);
    block->AllowNetworkSources = network.AllowAll ? 1 : 0;
    CopyServers(network.Servers, block->AllowedServersUnits, block->AllowedServers);
    block->Result = kReplyRefused;
    TraceServerStep("client: channel asked");
    SetEvent(request_.get());
    HANDLE waits[] = {reply_.get(), process_.get()};
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, timeoutMs);
    if (woke == WAIT_TIMEOUT)
        Terminate();
    TraceServerStep("client: channel answered");
    return woke == WAIT_OBJECT_0 && block->Result == kReplyOk;
}

std::shared_ptr<TFrameServer> CurrentFrameServer()
{
    TCurrentServer& current = Current();
    std::lock_guard lock(current.Lock);
    if (current.Server && current.Server->Alive())
        return current.Server;
    current.Server.reset();
    const std::wstring program = FindServerProgram();
    if (program.empty())
        throw Error(Format(kMsgServerMissing, {kServerProgram}));
    current.Server = std::make_shared<TFrameServer>(program);
    return current.Server;
}

} // namespace tarnix::codec
