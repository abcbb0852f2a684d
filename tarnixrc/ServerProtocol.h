// What the codec (the client, in the player's process) and its frame server
// (tarnixsrv.exe) share. Everything here is fixed-width, so that a 64-bit
// client and the 32-bit server read the same bytes; handles travel as
// 32-bit values (kernel handles are valid in 32 bits between 32- and 64-bit
// processes). No windows.h.
//
// The server starts with four inherited handles named on its command line:
//   tarnixsrv.exe CLIENT CONTROL REQUEST REPLY
// CLIENT is the client's process (the server ends with it), CONTROL a
// section holding a TControlBlock, REQUEST and REPLY two auto-reset events.
// The client fills the block, sets REQUEST and waits on REPLY (and on the
// server's process). Each codec instance then has a channel of its own: a
// section holding a TChannelBlock, a data section for the record and the
// picture, and two auto-reset events, duplicated into the server by the
// client and announced on the control block.
#pragma once

#include <cstdint>

namespace tarnix::codec::server {

inline constexpr uint32_t kProtocolVersion = 2;

// Control commands.
inline constexpr uint32_t kOpenChannel = 1;

// Results of a control request or of a channel request other than the
// codec's own ICERR_ values.
inline constexpr int32_t kReplyOk = 0;
inline constexpr int32_t kReplyRefused = -1000;

// The longest folder path carried (UTF-16 units, without the NUL).
inline constexpr uint32_t kMaxPathUnits = 32767;
// The longest list of allowed servers carried (UTF-16 units, without the
// NUL): a few hundred names.
inline constexpr uint32_t kMaxServerListUnits = 8191;

struct TControlBlock {
    uint32_t Version;
    uint32_t Command;
    // kOpenChannel: handle values in the server's process, which now owns
    // them (also when the request is refused).
    uint32_t ChannelSection;  // a TChannelBlock
    uint32_t RequestEvent;
    uint32_t ReplyEvent;
    uint32_t PluginRegistryRoot;  // the key under which Software\RXPlugin names plug-ins; 0: HKEY_CURRENT_USER
    // Where *.rxp files are looked for: beside the codec's DLL, and the
    // installed converter's folder (may be empty).
    uint32_t CodecDirectoryUnits;
    uint32_t InstallDirectoryUnits;
    char16_t CodecDirectory[kMaxPathUnits + 1];
    char16_t InstallDirectory[kMaxPathUnits + 1];
    // Which network sources the user allowed, as the client read them
    // (the server may not see the client's settings key): 1 for every
    // server; else the allowed servers, separated by ';'.
    uint32_t AllowNetworkSources;
    uint32_t AllowedServersUnits;
    char16_t AllowedServers[kMaxServerListUnits + 1];
    int32_t Result;  // the server's reply
    uint32_t Padding;
};

// Channel commands.
inline constexpr uint32_t kDecompress = 1;
inline constexpr uint32_t kCloseChannel = 2;

struct TWireHeader {
    uint32_t Size;
    int32_t Width;
    int32_t Height;
    uint16_t Planes;
    uint16_t BitCount;
    uint32_t Compression;
    uint32_t SizeImage;
};

struct TWireLayout {
    int32_t Width;
    int32_t Height;
    uint16_t BitCount;
    uint16_t TopDown;
    uint32_t Stride;
    uint32_t Bytes;
};

struct TChannelBlock {
    uint32_t Command;
    // A new data section (a handle value in the server's process, which now
    // owns it) when not 0; the server maps it in place of the one before.
    uint32_t DataSection;
    uint64_t DataBytes;  // the data section's size
    TWireHeader Input;   // the record: data section bytes [0, Input.SizeImage)
    TWireLayout Output;  // the picture: data section bytes [OutputOffset, + Output.Bytes)
    uint64_t OutputOffset;
    // A second place for a picture of Output's size, [SpareOffset, +
    // Output.Bytes), or 0 for none. The server keeps two pictures there:
    // the last one it answered (a player often asks for the same frame
    // again) and, while the client reads in order, the next frame, read
    // ahead while the client copies the one before.
    uint64_t SpareOffset;
    // The server's reply: where it put the picture (OutputOffset or
    // SpareOffset), and ICERR_OK or an error result (the error picture
    // written there).
    uint64_t AnswerOffset;
    int32_t Result;
    uint32_t Padding;
};

// Where the picture starts in the data section for a record of `recordBytes`.
inline constexpr uint64_t PictureOffset(uint64_t recordBytes)
{
    constexpr uint64_t kAlign = 64;
    return (recordBytes + kAlign - 1) / kAlign * kAlign;
}

// Where the second picture starts, after a first one of `pictureBytes` at
// `pictureOffset`.
inline constexpr uint64_t SparePictureOffset(uint64_t pictureOffset, uint64_t pictureBytes)
{
    return PictureOffset(pictureOffset + pictureBytes);
}

} // namespace tarnix::codec::server
