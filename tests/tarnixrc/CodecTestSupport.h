// Shared pieces of the codec's tests: the codec registered for the build's
// Wine prefix, reference and plain AVIs written by the real export, frames
// read back through AVIFile or straight through ICDecompress, and what an
// error picture looks like.
#pragma once

#include "DriverCalls.h"

#include "TestSupport.h"

#include "pluginhost/TRXPluginList.h"

#include <tarnix/AviFileHandles.h>

#include <windows.h>
#include <vfw.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tarnix::test {

// Registers the codec as the platform's decompressor for "trnx": the
// Drivers32 value vidc.trnx = tarnixrc.dll under HKEY_LOCAL_MACHINE (the
// DLL lies beside the test programs, where the driver loader looks first).
void RegisterCodec();

// Sets a DWORD setting of the codec under HKEY_CURRENT_USER\Software\Tarnix
// (as this process sees the key: the fixture's scratch key): "InProcess",
// "ServerTimeoutMs". Instances opened afterwards read it.
void SetCodecSetting(const wchar_t* name, DWORD value);

// A plug-in list as the converter makes it: the registry's plug-ins under
// `registryRoot`, the *.rxp beside the test programs (the test-pattern
// plug-in), the DirectShow reader at its priority.
std::unique_ptr<TRXPluginList> ConverterList(HKEY registryRoot);

// Exports the video of `source` (and its audio, when `audio`) into `output`
// with the real export, as reference frames or as plain pictures; "" or the
// export's error.
std::wstring ExportVideo(TRXPluginList& list, const std::wstring& source, const std::wstring& output, bool reference,
                         bool audio = false);

// The bytes of every video sample of an AVI, in order, as the file holds
// them (read without AVIFile).
std::vector<std::string> VideoSamples(const std::wstring& avi);

// Writes a reference AVI of width × height whose samples are `records`,
// whatever they hold, with the converter's AVI writer.
void WriteReferenceAvi(const std::wstring& path, int width, int height, const std::vector<std::string>& records);

// A test-pattern source of the given size in `dir`, with a second of 8-bit
// mono audio when `audio`.
std::wstring PatternSource(const TempDir& dir, const std::wstring& name, int width, int height, int frames,
                           bool audio = false);

// One direct open of the codec (ICOpen "vidc" "trnx" for decompression)
// and its ICDecompress calls.
class TDecoder {
public:
    TDecoder();
    ~TDecoder();
    TDecoder(const TDecoder&) = delete;
    TDecoder& operator=(const TDecoder&) = delete;
    HIC Handle() const { return hic_; }
    // Decodes the record at `data` (size in `in`) into `bits`, which is
    // first filled with stale pixels and sized for `out`.
    LRESULT Decode(BITMAPINFOHEADER in, const void* data, const BITMAPINFOHEADER& out, std::string& bits);

private:
    HIC hic_ = nullptr;
};

// The frames of an AVI's video stream through AVIFile:
// AVIStreamGetFrameOpen with `wanted` (null: the decompressor's default;
// AVIGETFRAMEF_BESTDISPLAYFMT: the best for the display),
// AVIStreamGetFrame for each read.
class TAviFrames {
public:
    explicit TAviFrames(const std::wstring& avi, const BITMAPINFOHEADER* wanted = nullptr);
    TAviFrames(const TAviFrames&) = delete;
    TAviFrames& operator=(const TAviFrames&) = delete;

    bool Opened() const { return bool(frames_); }
    long Length() const;
    // The frame's format and picture bytes (biSizeImage of them); false
    // when AVIStreamGetFrame gives nothing.
    bool Get(long frame, BITMAPINFOHEADER& header, std::string& bits);

private:
    // In this order, so that they are given back frames first.
    ScopedAviFile file_;
    ScopedAviStream stream_;
    ScopedAviGetFrame frames_;
};

// The reference stream's input format for a picture of width × height
// (what the export writes), with biSizeImage set to `recordBytes`.
BITMAPINFOHEADER ReferenceFormat(int width, int height, uint32_t recordBytes);

// The record bytes of frame `frame` naming `path`.
std::string Record(int64_t frame, const std::string& path);

// Bytes placed right before a page that cannot be read: reading one byte
// past them faults.
class TGuardedBytes {
public:
    explicit TGuardedBytes(const std::string& bytes);
    ~TGuardedBytes();
    TGuardedBytes(const TGuardedBytes&) = delete;
    TGuardedBytes& operator=(const TGuardedBytes&) = delete;
    const uint8_t* Data() const { return data_; }

private:
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
};

// Whether `bits` (BI_RGB of the given form) is the codec's error picture:
// mostly its dark background, no stale byte left, padding 0.
bool IsErrorPicture(const std::string& bits, int width, int height, int bitCount);
// The rows of an error picture that hold some of its text (a pixel other
// than the dark background), counted from the top of the picture as it is
// shown, in ascending order. `height` is the output's biHeight: negative
// for rows top-down in memory.
std::vector<int> ErrorTextRows(const std::string& bits, int width, int height, int bitCount);


// The frame servers (tarnixsrv.exe) that this process started and that
// still run, by process id.
std::vector<DWORD> ServerProcesses();

} // namespace tarnix::test
