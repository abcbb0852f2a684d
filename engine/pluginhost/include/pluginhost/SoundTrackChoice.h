// Which sound track of a file an open serves. The plug-in interface knows
// one sound stream per source, and so does every plug-in library; the
// built-in DirectShow reader knows the file's tracks. The list's Open asks
// for a track by its number (0 the first, in the file's order) here, on the
// thread of the open, and the reader leaves here what the file holds: the
// description of each sound track, so that the host can offer them.
#pragma once

#include <string>
#include <vector>

namespace tarnix {

// The sound track that the open about to run on this thread asks for.
void SetOpenSoundTrack(int track) noexcept;
// The sound track that the open running on this thread asks for (0 when
// nobody asked).
int OpenSoundTrack() noexcept;

// Leaves the descriptions of the file's sound tracks (in their order) for
// the open running on this thread.
void SetOpenedSoundTracks(const std::vector<std::wstring>& tracks) noexcept;
// The descriptions left on this thread since the last call (empty when the
// plug-in said nothing), and none afterwards.
std::vector<std::wstring> TakeOpenedSoundTracks() noexcept;

} // namespace tarnix

namespace tarnix {

// Why an open that asked for a track the file lacks failed (after the
// list's "cannot open" message and " - "): "the file has no sound track 3
// (it has 2)". `track` counts from 0, as the open asks; the text counts as
// the user does, from 1.
std::wstring NoSuchSoundTrackText(int track, int count);

} // namespace tarnix
