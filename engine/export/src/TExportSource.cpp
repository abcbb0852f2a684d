#include "TExportSource.h"

#include "ExportJob.h"
#include "pluginhost/TRXPluginList.h"

#include <tarnix/Error.h>
#include <tarnix/Format.h>

#include <windows.h>

namespace tarnix {

namespace {

constexpr uint32_t kSourceKinds = RX_KIND_VIDEO | RX_KIND_AUDIO;

bool Delivered(uint32_t kind, const void* request, int32_t result)
{
    if (result != RX_OK)
        return false;
    return kind != RX_KIND_AUDIO || static_cast<const TRX_SampleRequest*>(request)->Delivered > 0;
}

} // namespace

TExportSource::TExportSource(TRXPluginList& list, const std::wstring& fileName,
                             const std::optional<TSourceLimits>& limits, int soundTrack)
{
    if (limits) {
        thread_ = std::make_unique<TSourceThread>(list, fileName, kSourceKinds, limits->OpenMs, soundTrack);
        file_ = &thread_->File();
        stallMs_ = limits->StallMs;
    } else {
        direct_ = list.Open(fileName, kSourceKinds, soundTrack);
        file_ = direct_.get();
    }
}

int32_t TExportSource::Read(uint32_t kind, void* request)
{
    if (!thread_)
        return direct_->Read(kind, request, 0);
    if (quietMs_ >= stallMs_)
        ThrowStalled();
    const ULONGLONG start = GetTickCount64();
    const std::optional<int32_t> result = thread_->Read(kind, request, 0, uint32_t(stallMs_ - quietMs_));
    if (!result)
        ThrowStalled();
    if (Delivered(kind, request, *result)) {
        quietMs_ = 0;
    } else {
        quietMs_ += GetTickCount64() - start;
        if (quietMs_ >= stallMs_)
            ThrowStalled();
    }
    return *result;
}

void TExportSource::ThrowStalled() const { throw Error(Format(kStatusSourceStalled, {LimitText(stallMs_)})); }

} // namespace tarnix
