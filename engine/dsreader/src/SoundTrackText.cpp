#include "SoundTrackText.h"

namespace tarnix {

namespace {

struct TFormatName {
    uint16_t Tag;
    const wchar_t* Name;
};

// The codings a splitter shows on its sound pins, by their registered
// format tags (mmreg.h). Plain PCM is not named: a decoding splitter (Wine's
// GStreamer one) shows every track as PCM whatever the file holds, so the
// name would say nothing.
constexpr TFormatName kFormatNames[] = {
    {0x0002, L"ADPCM"},      {0x0006, L"A-law"},    {0x0007, L"\u00B5-law"},  {0x0011, L"IMA ADPCM"},
    {0x0050, L"MPEG audio"}, {0x0055, L"MP3"},      {0x00FF, L"AAC"},         {0x0161, L"WMA"},
    {0x0162, L"WMA Pro"},    {0x0163, L"WMA Lossless"}, {0x1610, L"AAC"},     {0x1602, L"AAC"},
    {0x2000, L"AC-3"},       {0x2001, L"DTS"},      {0x566F, L"Vorbis"},      {0x674F, L"Vorbis"},
    {0x6750, L"Vorbis"},     {0x6751, L"Vorbis"},   {0xF1AC, L"FLAC"},        {0x704F, L"Opus"},
};

std::wstring ChannelText(uint16_t channels)
{
    switch (channels) {
    case 1:
        return L"mono";
    case 2:
        return L"stereo";
    case 6:
        return L"5.1";
    case 8:
        return L"7.1";
    default:
        return std::to_wstring(channels) + L" channels";
    }
}

} // namespace

std::wstring SoundTrackText(int number, const TSoundTrackFacts& facts)
{
    std::wstring text = std::to_wstring(number) + L":";
    for (const TFormatName& format : kFormatNames) {
        if (format.Tag == facts.FormatTag) {
            text += L' ';
            text += format.Name;
            break;
        }
    }
    if (facts.Rate != 0)
        text += L' ' + std::to_wstring(facts.Rate) + L" Hz";
    if (facts.Channels != 0)
        text += L' ' + ChannelText(facts.Channels);
    if (!facts.Language.empty())
        text += L" (" + facts.Language + L")";
    return text;
}

} // namespace tarnix
