#include "SoundTrackChoice.h"

namespace tarnix {

namespace {

// Both trivially destructible: a thread-local object with a destructor
// kept the converter from ending (measured: the process hung in its exit
// with one thread left, on Wine 8.0), so the list is held by pointer, made
// by the set and taken back by the take on the same thread.
thread_local int t_track = 0;
thread_local std::vector<std::wstring>* t_tracks = nullptr;

} // namespace

void SetOpenSoundTrack(int track) noexcept
{
    t_track = track;
}

int OpenSoundTrack() noexcept
{
    return t_track;
}

void SetOpenedSoundTracks(const std::vector<std::wstring>& tracks) noexcept
{
    TakeOpenedSoundTracks();
    try {
        t_tracks = new std::vector<std::wstring>(tracks);
    } catch (...) {
        // No room for the list: the file is offered as one of one track.
        t_tracks = nullptr;
    }
}

std::vector<std::wstring> TakeOpenedSoundTracks() noexcept
{
    std::vector<std::wstring> tracks;
    if (t_tracks != nullptr) {
        tracks.swap(*t_tracks);
        delete t_tracks;
        t_tracks = nullptr;
    }
    return tracks;
}

} // namespace tarnix

namespace tarnix {

std::wstring NoSuchSoundTrackText(int track, int count)
{
    const std::wstring has = count == 0 ? L"none" : std::to_wstring(count);
    return L"the file has no sound track " + std::to_wstring(track + 1) + L" (it has " + has + L")";
}

} // namespace tarnix
