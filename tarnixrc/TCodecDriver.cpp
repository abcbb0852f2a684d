#include "TCodecDriver.h"

#include "DecodeFormat.h"
#include "TFrameSource.h"

#include "export/ReferenceStream.h"

#include <tarnix/Lock.h>

#include <vfw.h>

#include <cwchar>
#include <map>
#include <memory>
#include <optional>

namespace tarnix {}
using namespace tarnix;

namespace tarnix::codec {

namespace {

constexpr DWORD_PTR kSessionId = 1;  // what a DRV_OPEN without ICOPEN gets
constexpr LRESULT kDriverOk = 1;     // DRV_OK
constexpr const wchar_t* kName = L"Tarnix";
constexpr const wchar_t* kDescription = L"Tarnix Reader Codec";
constexpr const wchar_t* kDriverFile = L"tarnixrc.dll";
constexpr DWORD kCodecVersion = 1;

// The open instances by their driver id (the pointer DRV_OPEN returned).
// Shared owners: a call that is running keeps its instance alive when
// another thread closes it.
struct TInstances {
    TLock Lock;
    std::map<DWORD_PTR, std::shared_ptr<TFrameSource>> Open;
};

TInstances& Instances()
{
    static TInstances instances;
    return instances;
}

std::shared_ptr<TFrameSource> FindInstance(DWORD_PTR id)
{
    TInstances& all = Instances();
    std::lock_guard lock(all.Lock);
    auto found = all.Open.find(id);
    return found == all.Open.end() ? nullptr : found->second;
}

// The fields the codec looks at. A header that says it is shorter than a
// BITMAPINFOHEADER (a stream format from an AVI file may be) is not read
// past its size: it comes back with only its size, which no check accepts.
std::optional<TBitmapHeader> Header(const BITMAPINFOHEADER* header)
{
    if (!header)
        return std::nullopt;
    TBitmapHeader h;
    h.Size = header->biSize;
    if (h.Size < kBitmapHeaderBytes)
        return h;
    h.Width = header->biWidth;
    h.Height = header->biHeight;
    h.Planes = header->biPlanes;
    h.BitCount = header->biBitCount;
    h.Compression = header->biCompression;
    h.SizeImage = header->biSizeImage;
    return h;
}

// Keeps the DLL in the process once it is loaded. The platform unloads a
// driver after its last close and loads it again at the next open, and each
// such cycle of a DLL with the static MinGW runtime leaves handles behind
// (measured under Wine with small DLLs: an event and a thread handle per
// cycle once a lock was taken in the DLL, the runtime's record of the
// calling thread; two semaphores more once an exception was thrown; the
// codec itself left 2 per cycle). Loaded for good, the DLL has no cycles;
// what its instances hold still goes at their close.
void PinModule()
{
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&PinModule), &self);
}

LRESULT Open(ICOPEN* open)
{
    if (!open)
        return LRESULT(kSessionId);
    const bool video = SameFourCC(open->fccType, ICTYPE_VIDEO);
    const bool ours = open->fccHandler == 0 || SameFourCC(open->fccHandler, kReferenceCompression);
    const bool decompress = open->dwFlags == ICMODE_DECOMPRESS || open->dwFlags == ICMODE_FASTDECOMPRESS ||
                            open->dwFlags == ICMODE_QUERY;
    if (!video || !ours || !decompress) {
        open->dwError = ICERR_UNSUPPORTED;
        return 0;
    }
    std::shared_ptr<TFrameSource> instance = MakeFrameSource();
    const auto id = reinterpret_cast<DWORD_PTR>(instance.get());
    {
        TInstances& all = Instances();
        std::lock_guard lock(all.Lock);
        all.Open.emplace(id, std::move(instance));
    }
    open->dwError = ICERR_OK;
    return LRESULT(id);
}

LRESULT Close(DWORD_PTR id)
{
    std::shared_ptr<TFrameSource> closing;
    {
        TInstances& all = Instances();
        std::lock_guard lock(all.Lock);
        auto found = all.Open.find(id);
        if (found != all.Open.end()) {
            closing = std::move(found->second);
            all.Open.erase(found);
        }
    }
    closing.reset();  // ends its reader thread, unless a call still runs on it
    return kDriverOk;
}

// Ends every instance still open (a platform that frees the driver without
// closing them).
void CloseAll()
{
    std::map<DWORD_PTR, std::shared_ptr<TFrameSource>> closing;
    {
        TInstances& all = Instances();
        std::lock_guard lock(all.Lock);
        closing.swap(all.Open);
    }
}

LRESULT GetInfo(ICINFO* info, LPARAM size)
{
    if (!info || size < LPARAM(sizeof(ICINFO)))
        return 0;
    ICINFO filled{};
    filled.dwSize = sizeof(ICINFO);
    filled.fccType = ICTYPE_VIDEO;
    filled.fccHandler = kReferenceCompression;
    filled.dwFlags = 0;
    filled.dwVersion = kCodecVersion;
    filled.dwVersionICM = ICVERSION;
    std::wcsncpy(filled.szName, kName, std::size(filled.szName) - 1);
    std::wcsncpy(filled.szDescription, kDescription, std::size(filled.szDescription) - 1);
    std::wcsncpy(filled.szDriver, kDriverFile, std::size(filled.szDriver) - 1);
    *info = filled;
    return sizeof(ICINFO);
}

// ICM_DECOMPRESS_QUERY and ICM_DECOMPRESS_BEGIN: the input alone, or the
// input with one output form.
LRESULT Query(const BITMAPINFOHEADER* input, const BITMAPINFOHEADER* output)
{
    const auto in = Header(input);
    if (!in || !IsReferenceInput(*in))
        return ICERR_BADFORMAT;
    if (output && !OutputLayout(*in, *Header(output)))
        return ICERR_BADFORMAT;
    return ICERR_OK;
}

LRESULT GetFormat(const BITMAPINFOHEADER* input, BITMAPINFOHEADER* output)
{
    const auto in = Header(input);
    if (!in || !IsReferenceInput(*in))
        return ICERR_BADFORMAT;
    if (!output)
        return sizeof(BITMAPINFOHEADER);
    const TBitmapHeader out = DefaultOutput(*in);
    BITMAPINFOHEADER header{};
    header.biSize = out.Size;
    header.biWidth = out.Width;
    header.biHeight = out.Height;
    header.biPlanes = out.Planes;
    header.biBitCount = out.BitCount;
    header.biCompression = out.Compression;
    header.biSizeImage = out.SizeImage;
    *output = header;
    return ICERR_OK;
}

LRESULT Decompress(DWORD_PTR id, const BITMAPINFOHEADER* input, const void* data, const BITMAPINFOHEADER* output,
                   void* picture)
{
    const auto instance = FindInstance(id);
    if (!instance)
        return ICERR_BADHANDLE;
    const auto in = Header(input);
    const auto out = Header(output);
    if (!in || !out || !picture)
        return ICERR_BADPARAM;
    const auto layout = OutputLayout(*in, *out);
    if (!layout)
        return ICERR_BADFORMAT;  // no layout: nothing can be written safely
    return instance->Decompress(*in, static_cast<const uint8_t*>(data), *layout, static_cast<uint8_t*>(picture));
}

// The extended forms decode whole pictures only: the source and the
// destination rectangles cover the full frame.
bool IsWholePicture(const ICDECOMPRESSEX& ex)
{
    if (!ex.lpbiSrc || !ex.lpbiDst)
        return false;
    const LONG width = ex.lpbiSrc->biWidth, height = ex.lpbiSrc->biHeight;
    return ex.xSrc == 0 && ex.ySrc == 0 && ex.dxSrc == width && ex.dySrc == height && ex.xDst == 0 && ex.yDst == 0 &&
           ex.dxDst == width && ex.dyDst == height;
}

LRESULT QueryEx(const ICDECOMPRESSEX* ex)
{
    if (!ex)
        return ICERR_BADPARAM;
    if (!IsWholePicture(*ex))
        return ICERR_BADFORMAT;
    return Query(ex->lpbiSrc, ex->lpbiDst);
}

} // namespace

LRESULT DriverMessage(DWORD_PTR driverId, HDRVR driver, UINT message, LPARAM param1, LPARAM param2)
{
    switch (message) {
    case DRV_LOAD:
        PinModule();
        return kDriverOk;
    case DRV_ENABLE:
    case DRV_DISABLE:
        return kDriverOk;
    case DRV_FREE:
        CloseAll();
        return kDriverOk;
    case DRV_OPEN:
        return Open(reinterpret_cast<ICOPEN*>(param2));
    case DRV_CLOSE:
        return driverId == kSessionId ? kDriverOk : Close(driverId);
    case ICM_GETINFO:
        return GetInfo(reinterpret_cast<ICINFO*>(param1), param2);
    case ICM_DECOMPRESS_QUERY:
    case ICM_DECOMPRESS_BEGIN:
        return Query(reinterpret_cast<const BITMAPINFOHEADER*>(param1), reinterpret_cast<const BITMAPINFOHEADER*>(param2));
    case ICM_DECOMPRESS_GET_FORMAT:
        return GetFormat(reinterpret_cast<const BITMAPINFOHEADER*>(param1), reinterpret_cast<BITMAPINFOHEADER*>(param2));
    case ICM_DECOMPRESS: {
        const auto* d = reinterpret_cast<const ICDECOMPRESS*>(param1);
        if (!d)
            return ICERR_BADPARAM;
        return Decompress(driverId, d->lpbiInput, d->lpInput, d->lpbiOutput, d->lpOutput);
    }
    case ICM_DECOMPRESSEX_QUERY:
    case ICM_DECOMPRESSEX_BEGIN:
        return QueryEx(reinterpret_cast<const ICDECOMPRESSEX*>(param1));
    case ICM_DECOMPRESSEX: {
        const auto* ex = reinterpret_cast<const ICDECOMPRESSEX*>(param1);
        if (!ex)
            return ICERR_BADPARAM;
        if (!IsWholePicture(*ex))
            return ICERR_BADFORMAT;
        return Decompress(driverId, ex->lpbiSrc, ex->lpSrc, ex->lpbiDst, ex->lpDst);
    }
    case ICM_DECOMPRESS_END:
    case ICM_DECOMPRESSEX_END:
        return ICERR_OK;
    default:
        // Configuration, installation and every other driver message: not
        // offered; every other codec message: unsupported.
        return message >= DRV_USER ? LRESULT(ICERR_UNSUPPORTED) : 0;
    }
}

LRESULT FailedMessageResult(UINT message, bool outOfMemory) noexcept
{
    if (message == DRV_OPEN)
        return 0;  // no instance
    if (message < DRV_USER)
        return 0;
    return outOfMemory ? ICERR_MEMORY : ICERR_INTERNAL;
}

} // namespace tarnix::codec
