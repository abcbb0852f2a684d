#include "TStreamCursor.h"

#include "EDSGetSampleError.h"
#include "ESoundTrackError.h"
#include "SeekDecision.h"

#include <algorithm>

namespace tarnix {

namespace {

constexpr int kQueueDepth = 2;
// Seeks the platform lands too late are repeated, aiming earlier, this many
// times at most, then made once more from the farthest lead.
constexpr int kSeekAttempts = 4;

} // namespace

std::unique_ptr<TDSGetSample> MakeGrabber(const std::wstring& fileName, TSampleKinds acceptKinds, int decoderChoice,
                                          int queueDepth, TAfterOpen afterOpen, int streamIndex,
                                          const TSeekPoints& seekPoints)
{
    return std::make_unique<TDSGetSample>(fileName, acceptKinds, decoderChoice, queueDepth, afterOpen, streamIndex,
                                          seekPoints);
}

TStreamCursor::~TStreamCursor()
{
    Close();
}

void TStreamCursor::Close() noexcept
{
    FreeSampleData(Current);
    Grabber.reset();
}

int64_t TStreamCursor::Count() const noexcept
{
    return std::max<int64_t>(0, End - Start);
}

bool TStreamCursor::OpenGrabber(const TGrabberFactory& makeGrabber, const std::wstring& fileName,
                                TSampleKinds acceptKinds, int decoderChoice, TAfterOpen afterOpen, int streamIndex,
                                const TSeekPoints& seekPoints)
{
    try {
        Grabber = makeGrabber(fileName, acceptKinds, decoderChoice, kQueueDepth, afterOpen, streamIndex, seekPoints);
    } catch (const ESoundTrackError&) {
        throw;
    } catch (const EDSGetSampleError&) {
        // The file simply has no such stream for the host.
        Grabber.reset();
    }
    return Grabber != nullptr;
}

int64_t TStreamCursor::SeekBefore(int64_t wanted, int64_t leadLimit, int64_t margin)
{
    TDSGetSample& grabber = *Grabber;
    // When a seek brings nothing but the end, the landing is unknown: the
    // lead grows by at least half a second.
    const int64_t endStep = std::max<int64_t>(1, static_cast<int64_t>(grabber.FRate) / 2);
    int64_t aim = 0;
    int64_t landing = -1;
    for (int attempt = 1;; ++attempt) {
        aim = std::max<int64_t>(0, wanted - Lead);
        grabber.Seek(aim);
        const TSampleData* first = grabber.PeekSampleData();
        if (aim == 0 || position::SeekLandedWell(first, wanted, margin))
            return aim;
        if (attempt == kSeekAttempts) {
            // Still late: once more from as far back as a lead may reach,
            // taking what comes (a lead that large is not kept).
            aim = std::max<int64_t>(0, wanted - leadLimit);
            grabber.Seek(aim);
            return aim;
        }
        // Landed after the wanted position (an MPEG-1 seek on this platform
        // lands up to a second late, on a later key frame: near the end of
        // a program stream every aim of the last second and a half reached
        // the last key frame), or past the end of what the platform
        // delivers: aim earlier, and keep that lead for later seeks.
        Lead = position::GrownLead(Lead, first, aim, endStep, leadLimit, landing);
        landing = first ? first->Position : -1;
    }
}

} // namespace tarnix
