#include "TCheckedSource.h"

#include "CodecMessages.h"
#include "ReferenceAviProbe.h"
#include "SourcePath.h"

#include <tarnix/Format.h>

#include <windows.h>

#include <vector>

namespace tarnix::codec {

namespace {

// The line for a refused path; empty for Ok.
std::wstring Refusal(const TPathDecision& decision, const std::wstring& path)
{
    switch (decision.Verdict) {
    case TPathVerdict::Ok:
        return {};
    case TPathVerdict::Relative:
        return Format(kMsgRelativePath, {path});
    case TPathVerdict::Url:
        return Format(kMsgUrl, {path});
    case TPathVerdict::DeviceName:
        return Format(kMsgDeviceName, {path});
    case TPathVerdict::Stream:
        return Format(kMsgStream, {path});
    case TPathVerdict::Network:
        return Format(kMsgNetwork, {decision.Server, path});
    case TPathVerdict::Empty:
    case TPathVerdict::EmbeddedNul:
    case TPathVerdict::DeviceNamespace:
        break;
    }
    return Format(kMsgBadPath, {path});
}

std::wstring FullPathName(const std::wstring& path)
{
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return {};
    std::vector<wchar_t> full(n, L'\0');
    n = GetFullPathNameW(path.c_str(), DWORD(full.size()), full.data(), nullptr);
    if (n == 0 || n >= full.size())
        return {};
    return std::wstring(full.data(), n);
}

// The server of a drive letter that maps a network share (\\server\share
// as the system records the connection); the drive itself ("X:") when the
// system does not say. mpr.dll is loaded only here, for a network drive,
// so that the codec adds no library to every player that loads it.
std::wstring RemoteDriveServer(wchar_t letter)
{
    const wchar_t drive[] = {letter, L':', L'\0'};
    using TGetConnection = DWORD(WINAPI*)(LPCWSTR, LPWSTR, LPDWORD);
    const ScopedModule mpr(LoadLibraryExW(L"mpr.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    const auto getConnection =
        mpr ? reinterpret_cast<TGetConnection>(reinterpret_cast<void*>(GetProcAddress(mpr.get(), "WNetGetConnectionW")))
            : nullptr;
    std::vector<wchar_t> remote(MAX_PATH + 1, L'\0');
    DWORD size = DWORD(remote.size());
    if (getConnection && getConnection(drive, remote.data(), &size) == NO_ERROR) {
        const std::wstring unc(remote.data());
        if (unc.size() > 2 && unc[0] == L'\\' && unc[1] == L'\\')
            return unc.substr(2, unc.find(L'\\', 2) == std::wstring::npos ? std::wstring::npos : unc.find(L'\\', 2) - 2);
    }
    return drive;
}

} // namespace

TCheckedSource::TCheckedSource(const std::wstring& path, const TNetworkPermission& network)
{
    Check(path, network);
    if (!Ok())
        file_.reset();
}

void TCheckedSource::Check(const std::wstring& path, const TNetworkPermission& network)
{
    error_ = Refusal(CheckSourcePath(path, network), path);
    if (!Ok())
        return;
    // The form that the system opens: C:\a\COM1 is \\.\COM1 there.
    full_ = FullPathName(path);
    if (full_.empty()) {
        error_ = Format(kMsgCannotOpen, {path});
        return;
    }
    error_ = Refusal(CheckSourcePath(full_, network), full_);
    if (!Ok())
        return;
    if (full_[1] == L':') {
        const wchar_t root[] = {full_[0], L':', L'\\', L'\0'};
        if (GetDriveTypeW(root) == DRIVE_REMOTE) {
            const std::wstring server = RemoteDriveServer(full_[0]);
            if (!ServerAllowed(server, network)) {
                error_ = Format(kMsgNetwork, {server, full_});
                return;
            }
        }
    }
    // The converter's sources are files the user chose: a path that names
    // no file is not handed to the plug-ins (each would try it in turn, the
    // DirectShow reader for a tenth of a second).
    const DWORD attributes = GetFileAttributesW(full_.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error_ = Format(kMsgCannotOpen, {path});
        return;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        error_ = Format(kMsgDirectory, {path});
        return;
    }
    // Reading only, sharing read and write but not delete (see the class).
    // SECURITY_IDENTIFICATION: should the name lead to a pipe after all,
    // its server cannot act as the user.
    file_.reset(CreateFileW(full_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (!file_) {
        error_ = Format(kMsgCannotOpen, {path});
        return;
    }
    if (GetFileType(file_.get()) != FILE_TYPE_DISK) {
        error_ = Format(kMsgNotDisk, {path});
        return;
    }
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file_.get(), &size) != TRUE) {
        error_ = Format(kMsgCannotOpen, {path});
        return;
    }
    HANDLE file = file_.get();
    const TReadAt read = [file](uint64_t offset, void* buffer, size_t bytes) -> size_t {
        LARGE_INTEGER at;
        at.QuadPart = LONGLONG(offset);
        DWORD got = 0;
        if (offset > uint64_t(INT64_MAX) || SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != TRUE ||
            ReadFile(file, buffer, DWORD(bytes), &got, nullptr) != TRUE)
            return 0;
        return got;
    };
    switch (ProbeReferenceAvi(read, uint64_t(size.QuadPart))) {
    case TProbeVerdict::NotReference:
        break;
    case TProbeVerdict::Reference:
        error_ = Format(kMsgReferenceSource, {path});
        break;
    case TProbeVerdict::Undecided:
        error_ = Format(kMsgReferenceUnchecked, {path});
        break;
    }
}

} // namespace tarnix::codec
