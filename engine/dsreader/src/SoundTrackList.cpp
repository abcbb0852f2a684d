/*
 * Lists a splitter's sound tracks by walking its output pins and reading format tag, rate and
 * channels from the types that the audio pins offer. Languages come from a separate interface and
 * are joined to the pins by index. DescribeSoundTracks turns the same facts into texts, numbered
 * from 1.
 */
#include "SoundTrackList.h"

#include "SoundTrackText.h"

#include "dsframework/GraphHelpers.h"
#include "dsframework/MediaType.h"

#include <tarnix/ComPtr.h>

#include <mmreg.h>
#include <uuids.h>

namespace tarnix {

namespace {

// The sound pins' facts from the first media type of theirs that carries a
// WAVEFORMATEX.
TSoundTrackFacts FactsOf(IPin* pin)
{
    // Stays at its defaults when the pin lists no type that fits.
    TSoundTrackFacts facts;
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(types.put())) || !types)
        return facts;
    AM_MEDIA_TYPE* type = nullptr;
    bool found = false;
    // Each type fetched is freed at the foot of the loop, the matching one included, so its values
    // are copied into facts first.
    while (!found && types->Next(1, &type, nullptr) == S_OK && type) {
        if (IsEqualGUID(type->majortype, MEDIATYPE_Audio) && IsEqualGUID(type->formattype, FORMAT_WaveFormatEx) &&
            type->pbFormat && type->cbFormat >= sizeof(WAVEFORMATEX)) {
            const auto* format = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
            facts.FormatTag = format->wFormatTag;
            // An extensible format keeps its real coding in SubFormat, whose Data1 equals the
            // plain wave format tag for the standard subtypes, such as 1 for PCM. The size check
            // keeps the read inside the format block.
            if (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE && type->cbFormat >= sizeof(WAVEFORMATEXTENSIBLE))
                facts.FormatTag = uint16_t(reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format)->SubFormat.Data1);
            facts.Rate = format->nSamplesPerSec;
            facts.Channels = format->nChannels;
            found = true;
        }
        DeleteMediaType(type);
    }
    return facts;
}

// The languages of the sound streams, in their order, where the splitter
// tells them (IAMStreamSelect, as Windows' splitters offer it; Wine's
// GStreamer splitter has none).
std::vector<std::wstring> LanguagesOf(IBaseFilter* splitter)
{
    std::vector<std::wstring> languages;
    ComPtr<IAMStreamSelect> select;
    if (FAILED(splitter->QueryInterface(IID_IAMStreamSelect, select.put_void())) || !select)
        return languages;
    DWORD count = 0;
    if (FAILED(select->Count(&count)))
        return languages;
    for (DWORD i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        LCID lcid = 0;
        // A stream that cannot be queried adds no entry, so the list can come out shorter than the
        // pins.
        if (FAILED(select->Info(long(i), &type, nullptr, &lcid, nullptr, nullptr, nullptr, nullptr)))
            continue;
        const bool audio = type && IsEqualGUID(type->majortype, MEDIATYPE_Audio);
        DeleteMediaType(type);
        if (!audio)
            continue;
        wchar_t name[80] = {};
        // An audio stream without a known language still adds an empty name, so that the names
        // after it keep their index.
        if (lcid == 0 || GetLocaleInfoW(lcid, LOCALE_SENGLANGUAGE, name, int(std::size(name))) == 0)
            name[0] = 0;
        languages.emplace_back(name);
    }
    return languages;
}

} // namespace

std::vector<TSoundTrackFacts> SoundTrackFactsOf(IBaseFilter* splitter)
{
    std::vector<TSoundTrackFacts> tracks;
    AnyOutputPin(splitter, [&](IPin* pin) {
        if (PinOffers(pin, MEDIATYPE_Audio))
            tracks.push_back(FactsOf(pin));
        return false;
    });
    // The languages count for the pins only when the splitter lists one for
    // each.
    const std::vector<std::wstring> languages = LanguagesOf(splitter);
    // With three audio pins and two languages there is no telling which pin lacks one, so no track
    // gets a language.
    if (languages.size() == tracks.size())
        for (size_t i = 0; i < tracks.size(); ++i)
            tracks[i].Language = languages[i];
    return tracks;
}

std::vector<std::wstring> DescribeSoundTracks(IBaseFilter* splitter)
{
    const std::vector<TSoundTrackFacts> tracks = SoundTrackFactsOf(splitter);
    std::vector<std::wstring> texts;
    for (size_t i = 0; i < tracks.size(); ++i)
        texts.push_back(SoundTrackText(int(i) + 1, tracks[i]));
    return texts;
}

} // namespace tarnix
