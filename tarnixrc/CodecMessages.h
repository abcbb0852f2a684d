// The lines of the codec's error pictures. "%s" is filled with the source
// path or a number (tarnix::Format).
#pragma once

namespace tarnix::codec {

inline constexpr const wchar_t* kMsgRecordTooShort = L"Tarnix Reader Codec: broken reference frame (%s bytes)";
inline constexpr const wchar_t* kMsgPathPastEnd = L"Tarnix Reader Codec: broken reference frame (path of %s bytes in %s bytes)";
inline constexpr const wchar_t* kMsgNegativeFrame = L"Tarnix Reader Codec: broken reference frame (frame %s)";
inline constexpr const wchar_t* kMsgEmptyPath = L"Tarnix Reader Codec: the reference frame names no source";
inline constexpr const wchar_t* kMsgBadPath = L"Tarnix Reader Codec: not a file path: %s";
inline constexpr const wchar_t* kMsgBadUtf8Path = L"Tarnix Reader Codec: broken reference frame (its UTF-8 path)";
inline constexpr const wchar_t* kMsgRelativePath = L"Tarnix Reader Codec: not an absolute path: %s";
inline constexpr const wchar_t* kMsgUrl = L"Tarnix Reader Codec: a URL, not a file: %s";
inline constexpr const wchar_t* kMsgDeviceName = L"Tarnix Reader Codec: names a device, not a file: %s";
inline constexpr const wchar_t* kMsgStream = L"Tarnix Reader Codec: names a stream of a file: %s";
inline constexpr const wchar_t* kMsgNetwork =
    L"Tarnix Reader Codec: the source is on the server %s (not in AllowedServers, AllowNetworkSources is off): %s";
inline constexpr const wchar_t* kMsgNotDisk = L"Tarnix Reader Codec: not a file on a disk: %s";
inline constexpr const wchar_t* kMsgReferenceUnchecked = L"Tarnix Reader Codec: the source's AVI headers cannot be checked: %s";
inline constexpr const wchar_t* kMsgSourceTimeout = L"Tarnix Reader Codec: the source did not answer within %s ms: %s";
inline constexpr const wchar_t* kMsgDirectory = L"Tarnix Reader Codec: the source is a folder: %s";
inline constexpr const wchar_t* kMsgReferenceSource = L"Tarnix Reader Codec: the source is a reference AVI itself: %s";
inline constexpr const wchar_t* kMsgOpeningLoop = L"Tarnix Reader Codec: the source is still being opened: %s";
inline constexpr const wchar_t* kMsgCannotOpen = L"Tarnix Reader Codec: cannot open %s";
inline constexpr const wchar_t* kMsgCannotOpenWhy = L"Tarnix Reader Codec: cannot open %s (%s)";
inline constexpr const wchar_t* kMsgNoVideo = L"Tarnix Reader Codec: the source has no video: %s";
inline constexpr const wchar_t* kMsgWrongSize = L"Tarnix Reader Codec: the source is %s, the stream %s: %s";
inline constexpr const wchar_t* kMsgPastEnd = L"Tarnix Reader Codec: frame %s is past the end of %s (%s frames)";
inline constexpr const wchar_t* kMsgCannotRead = L"Tarnix Reader Codec: frame %s cannot be read from %s";
inline constexpr const wchar_t* kMsgServerMissing = L"Tarnix Reader Codec: the frame server %s is missing";
inline constexpr const wchar_t* kMsgServerNotStarted = L"Tarnix Reader Codec: the frame server %s does not start";
inline constexpr const wchar_t* kMsgServerStopped = L"Tarnix Reader Codec: the frame server stopped";
inline constexpr const wchar_t* kMsgServerTimeout = L"Tarnix Reader Codec: the frame server took longer than %s ms";
inline constexpr const wchar_t* kMsgInternal = L"Tarnix Reader Codec: %s";

} // namespace tarnix::codec
