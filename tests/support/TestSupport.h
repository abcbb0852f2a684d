// Helpers for tests that run under Wine: scratch directories and registry
// keys that never touch the user's own, the directory of the built
// binaries, and running the host's Unix tools (ffmpeg, ffprobe, sh).
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tarnix::test {

// A fresh directory under the temp directory, removed with all its content
// when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::wstring& Path() const { return path_; }
    // Path of a file inside the directory.
    std::wstring File(const std::wstring& name) const { return path_ + L"\\" + name; }
    std::string FileA(const std::string& name) const;

private:
    std::wstring path_;
};

// A fresh key under HKCU\Software\TarnixTests, deleted with its subtree when
// the object goes. Tests hand Key() to code that takes a root key, or
// redirect a predefined key to it with Redirect().
class ScratchRegistry {
public:
    ScratchRegistry();
    ~ScratchRegistry();
    ScratchRegistry(const ScratchRegistry&) = delete;
    ScratchRegistry& operator=(const ScratchRegistry&) = delete;

    HKEY Key() const { return key_; }
    // Makes `predefined` (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE) mean this
    // key inside this process until the object goes.
    void Redirect(HKEY predefined);

private:
    std::wstring subkey_;
    HKEY key_ = nullptr;
    std::vector<HKEY> redirected_;
};

// Directory of the running test executable, where every built program and
// plug-in of the tree lies; with a trailing backslash.
std::wstring BinDir();
std::string BinDirA();

// Text conversions between the ANSI code page, UTF-8 and UTF-16.
std::wstring Widen(const std::string& ansi);
std::string Narrow(const std::wstring& wide);

// Writes bytes to a file (creating or replacing it); reads a whole file.
void WriteFileBytes(const std::wstring& path, const std::string& bytes);
std::string ReadFileBytes(const std::wstring& path);

// The Unix path of a Windows path (through Wine's own mapping).
std::string UnixPath(const std::wstring& windowsPath);

// Quotes a string for /bin/sh.
std::string ShellQuote(const std::string& s);

struct CommandResult {
    int exitCode = -1;  // -1 when the command did not finish in time
    std::string out;    // standard output
    std::string err;    // standard error
};

// Runs a /bin/sh command line on the host and waits for it (at most
// timeoutMs). Wine starts Unix programs but gives no working process handle
// for them, so the command reports its end through a file.
CommandResult RunHostCommand(const std::string& shellCommand, DWORD timeoutMs = 120000);

// ffprobe of a file: one map of key=value pairs per stream (from
// -show_streams), plus the probe's own warnings in `warnings`.
struct ProbeResult {
    bool ok = false;
    std::vector<std::map<std::string, std::string>> streams;
    std::map<std::string, std::string> format;
    std::string warnings;
};
ProbeResult Ffprobe(const std::wstring& path, const std::string& extraArgs = "");

// The names of the DLLs that a built .exe or .rxp imports, in lower case
// (read with the cross toolchain's objdump); empty when it cannot be read.
std::vector<std::string> ImportedDlls(const std::wstring& path);

// The bytes of a resource of a module (loaded as data, for instance).
std::string ResourceText(HMODULE module, LPCWSTR name, LPCWSTR type);

} // namespace tarnix::test
