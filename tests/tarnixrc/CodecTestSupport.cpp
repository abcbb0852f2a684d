#include "CodecTestSupport.h"

#include "AviReader.h"
#include "TestPattern.h"

#include "dsreader/DirectShowPlugin.h"
#include "export/ExportFormats.h"
#include "export/ExportJob.h"
#include "avi/TAviFile.h"
#include "avi/TFileSink.h"

#include <tarnix/Error.h>
#include <tarnix/UniqueHandle.h>

#include <gtest/gtest.h>

#include <cstring>

#include <tlhelp32.h>

namespace tarnix::test {

void SetCodecSetting(const wchar_t* name, DWORD value)
{
    ScopedRegKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Tarnix", 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(),
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
}


namespace {

constexpr const wchar_t* kDrivers32 = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32";
constexpr const wchar_t* kDriverValue = L"vidc.trnx";
constexpr const wchar_t* kDriverFile = L"tarnixrc.dll";
constexpr uint8_t kErrorBackground[3] = {32, 24, 24};
constexpr size_t kPage = 4096;

} // namespace

void RegisterCodec()
{
    ScopedRegKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kDrivers32, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key.get(), kDriverValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(kDriverFile),
                             DWORD((std::wcslen(kDriverFile) + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

std::unique_ptr<TRXPluginList> ConverterList(HKEY registryRoot)
{
    TRXPluginListConfig config;
    config.RegistryRoot = registryRoot;
    config.PluginDirectory = BinDir();
    config.Classes.push_back({DirectShowPluginClass(), kDirectShowReaderPriority});
    return std::make_unique<TRXPluginList>(config);
}

std::wstring ExportVideo(TRXPluginList& list, const std::wstring& source, const std::wstring& output, bool reference,
                         bool audio)
{
    TConvertJobItem job;
    job.Source = source;
    job.Output = output;
    job.ExportVideo = true;
    job.ExportAudio = audio;
    job.Reference = reference;
    try {
        ExportJob(job, list, ExportHooks{});
        return L"";
    } catch (const Error& error) {
        return error.Message();
    }
}

std::vector<std::string> VideoSamples(const std::wstring& avi)
{
    AviReader reader(avi);
    std::vector<std::string> samples;
    for (const AviChunk& chunk : reader.moviChunks)
        if (chunk.id == "00db" || chunk.id == "00dc")
            samples.push_back(reader.Data(chunk));
    return samples;
}

void WriteReferenceAvi(const std::wstring& path, int width, int height, const std::vector<std::string>& records)
{
    TRX_VideoFormat video{};
    video.Size = RX_SIZE_VIDEO_FORMAT;
    video.FrameCount = int64_t(records.size());
    video.Rate = 25;
    video.Scale = 1;
    video.Width = width;
    video.Height = height;
    TAviFile avi(std::make_unique<TFileSink>(path));
    TAviStream& stream = avi.CreateStream(VideoStreamInfo(video, true));
    const auto format = BitmapInfoHeader(video, kReferenceCompression);
    stream.SetFormat(0, format.data(), uint32_t(format.size()));
    for (size_t i = 0; i < records.size(); ++i)
        stream.Write(int32_t(i), 1, records[i].data(), uint32_t(records[i].size()), avi::kAviifKeyframe);
    avi.Close();
}

std::wstring PatternSource(const TempDir& dir, const std::wstring& name, int width, int height, int frames,
                           bool audio)
{
    testpattern::Pattern pattern = testpattern::VideoPattern(width, height, frames, 25);
    if (audio)
        testpattern::AddAudio(pattern, 8000, 1, 8, 8000);
    const std::wstring path = dir.File(name);
    WriteFileBytes(path, testpattern::Text(pattern));
    return path;
}

TAviFrames::TAviFrames(const std::wstring& avi, const BITMAPINFOHEADER* wanted)
{
    if (AVIFileOpenW(file_.put(), avi.c_str(), OF_READ | OF_SHARE_DENY_NONE, nullptr) != AVIERR_OK)
        return;
    if (AVIFileGetStream(file_.get(), stream_.put(), streamtypeVIDEO, 0) != AVIERR_OK)
        return;
    // AVIGETFRAMEF_BESTDISPLAYFMT (1) is a request, not a format.
    const bool isFormat = reinterpret_cast<UINT_PTR>(wanted) > UINT_PTR(AVIGETFRAMEF_BESTDISPLAYFMT);
    BITMAPINFOHEADER format{};
    if (isFormat)
        format = *wanted;
    frames_.reset(AVIStreamGetFrameOpen(stream_.get(), isFormat ? &format : const_cast<BITMAPINFOHEADER*>(wanted)));
}

long TAviFrames::Length() const
{
    return stream_ ? AVIStreamLength(stream_.get()) : 0;
}

bool TAviFrames::Get(long frame, BITMAPINFOHEADER& header, std::string& bits)
{
    const auto* dib = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(frames_.get(), frame));
    if (!dib)
        return false;
    header = *dib;
    const auto* data = reinterpret_cast<const char*>(dib) + dib->biSize + dib->biClrUsed * sizeof(RGBQUAD);
    bits.assign(data, dib->biSizeImage);
    return true;
}

TDecoder::TDecoder() : hic_(ICOpen(ICTYPE_VIDEO, kTrnx, ICMODE_DECOMPRESS)) {}

TDecoder::~TDecoder()
{
    if (hic_)
        ICClose(hic_);
}

LRESULT TDecoder::Decode(BITMAPINFOHEADER in, const void* data, const BITMAPINFOHEADER& out, std::string& bits)
{
    bits.assign(out.biSizeImage, '\0');
    FillStale(bits);
    BITMAPINFOHEADER output = out;
    return ICDecompress(hic_, 0, &in, const_cast<void*>(data), &output, bits.data());
}

BITMAPINFOHEADER ReferenceFormat(int width, int height, uint32_t recordBytes)
{
    TRX_VideoFormat video{};
    video.Size = RX_SIZE_VIDEO_FORMAT;
    video.Width = width;
    video.Height = height;
    const auto bytes = BitmapInfoHeader(video, kReferenceCompression);
    BITMAPINFOHEADER header;
    static_assert(sizeof header == bytes.size());
    std::memcpy(&header, bytes.data(), sizeof header);
    header.biSizeImage = recordBytes;
    return header;
}

std::string Record(int64_t frame, const std::string& path)
{
    TReferenceFrame record(path);
    record.SetFrame(frame);
    return std::string(reinterpret_cast<const char*>(record.Data()), record.Size());
}

TGuardedBytes::TGuardedBytes(const std::string& bytes)
{
    const size_t pages = (bytes.size() + kPage - 1) / kPage + 1;
    base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, pages * kPage, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!base_)
        return;
    DWORD old;
    VirtualProtect(base_ + (pages - 1) * kPage, kPage, PAGE_NOACCESS, &old);
    data_ = base_ + (pages - 1) * kPage - bytes.size();
    std::memcpy(data_, bytes.data(), bytes.size());
}

TGuardedBytes::~TGuardedBytes()
{
    if (base_)
        VirtualFree(base_, 0, MEM_RELEASE);
}

bool IsErrorPicture(const std::string& bits, int width, int height, int bitCount)
{
    const int bytesPerPixel = bitCount / 8;
    const int64_t stride = Stride(width, bitCount);
    if (int64_t(bits.size()) < stride * height)
        return false;
    int64_t background = 0;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint8_t*>(bits.data()) + y * stride;
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = row + x * bytesPerPixel;
            if (p[0] == kStale[0] && p[1] == kStale[1] && p[2] == kStale[2])
                return false;
            if (bytesPerPixel == 4 && p[3] != 0)
                return false;
            if (std::memcmp(p, kErrorBackground, 3) == 0)
                ++background;
        }
        for (int64_t pad = int64_t(width) * bytesPerPixel; pad < stride; ++pad)
            if (row[pad] != 0)
                return false;
    }
    return background * 2 >= int64_t(width) * height;
}

std::vector<int> ErrorTextRows(const std::string& bits, int width, int height, int bitCount)
{
    const int rows = height < 0 ? -height : height;
    const int bytesPerPixel = bitCount / 8;
    const int64_t stride = Stride(width, bitCount);
    std::vector<int> text;
    if (int64_t(bits.size()) < stride * rows)
        return text;
    for (int shown = 0; shown < rows; ++shown) {
        // A bottom-up picture holds its top row last.
        const int inMemory = height < 0 ? shown : rows - 1 - shown;
        const auto* row = reinterpret_cast<const uint8_t*>(bits.data()) + inMemory * stride;
        for (int x = 0; x < width; ++x) {
            if (std::memcmp(row + x * bytesPerPixel, kErrorBackground, 3) != 0) {
                text.push_back(shown);
                break;
            }
        }
    }
    return text;
}

std::vector<DWORD> ServerProcesses()
{
    std::vector<DWORD> servers;
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return servers;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
        if (entry.th32ParentProcessID == GetCurrentProcessId() && _wcsicmp(entry.szExeFile, L"tarnixsrv.exe") == 0)
            servers.push_back(entry.th32ProcessID);
    return servers;
}

} // namespace tarnix::test
