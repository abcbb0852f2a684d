#include "DirectShowPlugin.h"

#include "ESoundTrackError.h"
#include "ETempError.h"
#include "SourceFilePath.h"
#include "TDSSourceHandle.h"
#include "pluginhost/OpenFailureReason.h"
#include "pluginhost/SourceProperties.h"
#include "pluginhost/SoundTrackChoice.h"

#include <tarnix/TextConversion.h>

#include <windows.h>

#include <cstring>
#include <string>

namespace tarnix {

namespace {

// The reader's texts, as the plug-in summary and record carry them.
constexpr const char* kDescription = "DirectShow Multimedia File Reader";
constexpr const char* kFileFilter = "Movie Files (*.avi;*.mpg;*.mpeg;*.asf)|*.avi;*.mpg;*.mpeg;*.asf";
constexpr const char* kIdent = "DSHOW";
constexpr const char* kComment =
    "Access by DirectShow Engine, Files accepted by WMP will be accepted by Pelmora also.";

constexpr uint32_t kVersion = 2;
constexpr uint32_t kRevision = 1;
constexpr uint32_t kStreamKinds = RX_KIND_VIDEO | RX_KIND_AUDIO;
constexpr size_t kTextField = 256;  // the summary's text fields, NUL included

// Every entry point answers E_FAIL for any failure, a raise included.
template <class Body>
TRX_Result Guarded(Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return E_FAIL;
    }
}

void PutText(char (&field)[kTextField], const char* text)
{
    std::memset(field, 0, kTextField);
    std::strncpy(field, text, kTextField - 1);
}

TDSSourceHandle* HandleOf(TRX_Handle handle)
{
    return static_cast<TDSSourceHandle*>(handle);
}

const TRX_PluginClass kPluginClass = {
    DSGetInfo, DSGetEntries, nullptr, {0x00, 0xFF, 0xFF, 0xFF, 0xFF}, kIdent, kComment,
};

} // namespace

const TRX_PluginClass& DirectShowPluginClass()
{
    return kPluginClass;
}

TRX_Result WINAPI DSGetInfo(TRX_PluginSummary* summary)
{
    return Guarded([&] {
        if (!summary || summary->Size != RX_SIZE_PLUGIN_SUMMARY)
            return TRX_Result(E_FAIL);
        summary->Version = kVersion;
        summary->Revision = kRevision;
        summary->StreamKinds = kStreamKinds;
        PutText(summary->Description, kDescription);
        PutText(summary->FileFilter, kFileFilter);
        return RX_OK;
    });
}

TRX_Result WINAPI DSGetEntries(TRX_PluginEntries* entries)
{
    return Guarded([&] {
        if (!entries || entries->Size != RX_SIZE_PLUGIN_ENTRIES)
            return TRX_Result(E_FAIL);
        entries->OpenSource = DSOpenSource;
        entries->CloseSource = DSCloseSource;
        entries->GetSourceSummary = DSGetSourceSummary;
        entries->GetStreamFormat = DSGetStreamFormat;
        entries->ReadStream = DSReadStream;
        return RX_OK;
    });
}

TRX_Result WINAPI DSOpenSource(const char* fileName, TRX_Handle* handle)
{
    return OpenSourceWith(fileName, handle, dcRenderFile, dcRenderFile);
}

TRX_Result OpenSourceWith(const char* fileName, TRX_Handle* handle, int videoDecoderChoice, int audioDecoderChoice)
{
    return Guarded([&] {
        if (!handle || !fileName)
            return TRX_Result(E_FAIL);
        const std::wstring name = text::FromAnsi(fileName);
        if (!IsReadableFilePath(name))
            return TRX_Result(E_FAIL);  // no URL, device or pipe reaches the platform's source filters
        // A failed open destroys whatever the handle got, as CloseSource does.
        std::unique_ptr<TDSSourceHandle> source;
        try {
            source = std::make_unique<TDSSourceHandle>(name, videoDecoderChoice, audioDecoderChoice, MakeGrabber,
                                                       OpenSoundTrack());
        } catch (const EImplausibleSource& e) {
            SetOpenFailureReason(e.Message());
            throw;
        } catch (const ESoundTrackError& e) {
            SetOpenFailureReason(e.Message());
            throw;
        }
        // What the interface cannot carry goes to the host beside it.
        TSourceProperties properties;
        if (source->Video.Opened())
            properties.PixelAspect = source->Video.PixelAspect;
        SetOpenedSourceProperties(properties);
        SetOpenedSoundTracks(source->SoundTracks);
        *handle = source.release();
        return RX_OK;
    });
}

TRX_Result WINAPI DSCloseSource(TRX_Handle handle)
{
    return Guarded([&] {
        delete HandleOf(handle);
        return RX_OK;
    });
}

TRX_Result WINAPI DSGetSourceSummary(TRX_Handle handle, TRX_SourceSummary* summary)
{
    return Guarded([&] {
        if (!handle || !summary || summary->Size != RX_SIZE_SOURCE_SUMMARY)
            return TRX_Result(E_FAIL);
        summary->StreamKinds = HandleOf(handle)->Kinds;
        return RX_OK;
    });
}

TRX_Result WINAPI DSGetStreamFormat(TRX_Handle handle, uint32_t kind, void* format)
{
    return Guarded([&] {
        if (!handle)
            return TRX_Result(E_FAIL);
        return HandleOf(handle)->GetStreamFormat(kind, format);
    });
}

TRX_Result WINAPI DSReadStream(TRX_Handle handle, uint32_t kind, void* request)
{
    return Guarded([&] {
        if (!handle || !request)
            return TRX_Result(E_FAIL);
        TDSSourceHandle& source = *HandleOf(handle);
        if (!(kind & source.Kinds))
            return TRX_Result(E_FAIL);
        if (kind == RX_KIND_VIDEO)
            return source.ReadPicture(*static_cast<TRX_FrameRequest*>(request));
        if (kind == RX_KIND_AUDIO)
            return source.ReadAudio(*static_cast<TRX_SampleRequest*>(request));
        return TRX_Result(E_FAIL);
    });
}

} // namespace tarnix
