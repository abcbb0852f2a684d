#include "CodecStore.h"

#include <tarnix/UniqueHandle.h>

#include <windows.h>

#include <vector>

namespace codecprefs {

namespace {

using tarnix::ScopedHandle;

// Reading needs write access too: a codec the user cannot change is not
// offered as readable either.
ScopedHandle OpenCodecFile(const std::string& path)
{
    return ScopedHandle(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool LongEnough(HANDLE file)
{
    LARGE_INTEGER size{};
    return GetFileSizeEx(file, &size) != FALSE && size.QuadPart >= kMinCodecFileSize;
}

bool Seek(HANDLE file, unsigned offset)
{
    return SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) == offset;
}

// A transfer that ends early counts as a failure: the bytes are not there.
bool ReadAt(HANDLE file, unsigned offset, void* bytes, DWORD count)
{
    DWORD done = 0;
    return Seek(file, offset) && ReadFile(file, bytes, count, &done, nullptr) != FALSE && done == count;
}

bool WriteAt(HANDLE file, unsigned offset, const void* bytes, DWORD count)
{
    DWORD done = 0;
    return Seek(file, offset) && WriteFile(file, bytes, count, &done, nullptr) != FALSE && done == count;
}

} // namespace

void TCodecStore::BuildCodecFiles(const std::string& directory)
{
    for (int i = 0; i < kCodecCount; ++i)
        codecFiles_[i].Path = directory + "\\" + kCodecs[i].FileName;
}

bool TCodecStore::CodecExists(int codecIndex) const
{
    if (codecIndex < 0 || codecIndex >= kCodecCount || codecFiles_[codecIndex].Path.empty())
        return false;
    DWORD attributes = GetFileAttributesA(codecFiles_[codecIndex].Path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool TCodecStore::Read(int codecIndex, TCodecSettings& settings) const
{
    if (codecIndex < 0 || codecIndex >= kCodecCount)
        return false;
    ScopedHandle file = OpenCodecFile(codecFiles_[codecIndex].Path);
    if (!file)
        return false;

    std::uint8_t rate[2] = {};
    std::uint8_t compression = 0;
    std::uint8_t keyFrame = 0;
    const bool transferred = LongEnough(file.get()) && ReadAt(file.get(), kDataRateOffset, rate, sizeof rate) &&
                             ReadAt(file.get(), kCompressionOffset, &compression, 1) &&
                             ReadAt(file.get(), kKeyFrameOffset, &keyFrame, 1);
    // The close is part of the transfer (it is where a write may still
    // fail), so its result counts.
    if (!file.Close() || !transferred)
        return false;

    settings.DataRateLow = rate[0];
    settings.DataRateHigh = rate[1];
    settings.Compression = compression;
    settings.KeyFrame = keyFrame;
    return true;
}

bool TCodecStore::Write(int codecIndex, const TCodecSettings& settings, std::uint32_t* systemError) const
{
    std::uint32_t ignored = 0;
    std::uint32_t& error = systemError != nullptr ? *systemError : ignored;
    error = 0;
    if (codecIndex < 0 || codecIndex >= kCodecCount)
        return false;
    ScopedHandle file = OpenCodecFile(codecFiles_[codecIndex].Path);
    if (!file) {
        error = GetLastError();
        return false;
    }
    if (!LongEnough(file.get()))
        return false;

    // A write that moves fewer bytes without a system error leaves 0.
    SetLastError(ERROR_SUCCESS);
    const std::uint8_t rate[2] = {settings.DataRateLow, settings.DataRateHigh};
    const bool transferred = WriteAt(file.get(), kDataRateOffset, rate, sizeof rate) &&
                             WriteAt(file.get(), kCompressionOffset, &settings.Compression, 1) &&
                             WriteAt(file.get(), kKeyFrameOffset, &settings.KeyFrame, 1);
    if (!transferred)
        error = GetLastError();
    if (!file.Close()) {
        if (error == 0)
            error = GetLastError();
        return false;
    }
    return transferred;
}

bool IsReportedWriteError(std::uint32_t systemError)
{
    return systemError != ERROR_SUCCESS && systemError != ERROR_FILE_NOT_FOUND && systemError != ERROR_PATH_NOT_FOUND;
}

std::string SystemDirectory()
{
    // The first call, with room for one character, tells the size needed
    // (terminating null included).
    char probe[1];
    UINT needed = GetSystemDirectoryA(probe, 1);
    if (needed == 0)
        return {};
    std::vector<char> buffer(needed);
    UINT length = GetSystemDirectoryA(buffer.data(), needed);
    if (length == 0 || length >= needed)
        return {};
    return std::string(buffer.data(), length);
}

} // namespace codecprefs
