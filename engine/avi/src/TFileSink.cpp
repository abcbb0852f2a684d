#include "TFileSink.h"

#include "AviFailure.h"
#include "AviMessages.h"

#include <tarnix/Error.h>

#include <algorithm>

namespace tarnix {

namespace {

// WriteFile takes 32-bit counts; big samples go in pieces of this size.
constexpr size_t kMaxWriteBytes = size_t(1) << 30;

// The system's text for an error code, in the user's language.
std::wstring SystemText(DWORD code)
{
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring out = n != 0 && text ? std::wstring(text, n) : std::wstring();
    if (text)
        LocalFree(text);
    return out;
}

} // namespace

TFileSink::TFileSink(const std::wstring& path)
{
    // A new file is made with CREATE_NEW, and CREATE_ALWAYS replaces only a
    // file that exists. Wine carries out CREATE_ALWAYS as open(O_CREAT) and
    // ftruncate(0) even when there is no file yet (seen with strace on its
    // server), and ext4 takes a file cut to 0 for a replaced one: closing
    // it then starts the writeback of the whole file on the closing thread
    // (ext4_release_file in perf, 6-10 % of an export of 1.2 GB).
    constexpr DWORD kAttributes = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN;
    file_.reset(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, kAttributes, nullptr));
    if (!file_ && GetLastError() == ERROR_FILE_EXISTS)
        file_.reset(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, kAttributes, nullptr));
    if (!file_) {
        lastError_ = GetLastError();
        throw Error(FailureText(kCannotCreateAviFile));
    }
}

// Wine reports a write to a full file system (ENOSPC, measured on a full
// tmpfs) as ERROR_DISK_FULL once nothing more fits (see WriteAt); a folder in the file's place is
// ERROR_ACCESS_DENIED, a missing folder ERROR_PATH_NOT_FOUND. As root
// under Wine a read-only file opens for writing all the same.
bool TFileSink::Failed()
{
    lastError_ = GetLastError();
    return false;
}

std::wstring TFileSink::FailureText(const wchar_t* text) const
{
    return AviFailureText(text, lastError_, lastError_ != 0 ? SystemText(lastError_) : std::wstring());
}

bool TFileSink::Seek(uint64_t offset)
{
    if (positionKnown_ && position_ == offset)
        return true;
    LARGE_INTEGER to;
    to.QuadPart = LONGLONG(offset);
    if (SetFilePointerEx(file_.get(), to, nullptr, FILE_BEGIN) != TRUE) {
        positionKnown_ = false;
        return Failed();
    }
    position_ = offset;
    positionKnown_ = true;
    return true;
}

bool TFileSink::WriteAt(uint64_t offset, const void* data, size_t size)
{
    if (!file_ || !Seek(offset))
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    while (size != 0) {
        const DWORD piece = DWORD(std::min(size, kMaxWriteBytes));
        DWORD written = 0;
        const BOOL ok = WriteFile(file_.get(), p, piece, &written, nullptr);
        position_ += written;
        if (ok != TRUE) {
            // A full disk can take part of the bytes; where the pointer is
            // then is not worth trusting.
            positionKnown_ = false;
            return Failed();
        }
        if (written == 0) {
            positionKnown_ = false;
            lastError_ = 0;  // no progress and no reason
            return false;
        }
        // On a full tmpfs Wine writes what fits and reports success with
        // the shorter count (seen in the full-disk tests); the write of the
        // rest then fails with the reason, ERROR_DISK_FULL.
        p += written;
        size -= written;
    }
    return true;
}

bool TFileSink::Truncate(uint64_t size)
{
    positionKnown_ = false;
    if (!file_ || !Seek(size))
        return false;
    return SetEndOfFile(file_.get()) == TRUE || Failed();
}

bool TFileSink::Close()
{
    if (!file_)
        return true;
    return file_.Close() || Failed();
}

} // namespace tarnix
