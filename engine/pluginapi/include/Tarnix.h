// The frame-server plug-in interface: records, constants and entry points
// shared by the host and every plug-in. A 32-bit stdcall interface: 4-byte
// pointers and handles, 64-bit integers low word first, nothing aligned
// beyond 4 bytes. Every record starts with its own size, which the host sets
// before each call.
#pragma once

#include <cstddef>
#include <cstdint>

#ifndef WINAPI
#define WINAPI __stdcall
#endif

extern "C" {

// Stream kinds (bits; a set of kinds is their sum).
constexpr uint32_t RX_KIND_VIDEO = 1;
constexpr uint32_t RX_KIND_AUDIO = 2;

// The extension number of rxGetPluginFuncEx that gives ReadStreamEx.
constexpr uint32_t RX_EXT_READ = 7;

// Every entry point and table function returns 0 for success.
using TRX_Result = int32_t;
constexpr TRX_Result RX_OK = 0;

using TRX_Handle = void*;

#pragma pack(push, 4)

struct TRX_PluginSummary {
    uint32_t Size;  // 528
    uint32_t Version;
    uint32_t Revision;
    uint32_t StreamKinds;
    char Description[256];
    char FileFilter[256];  // label|patterns|label|patterns...; patterns separated by ';'
};

using TRX_OpenSource = TRX_Result(WINAPI*)(const char* fileName, TRX_Handle* handle);
using TRX_CloseSource = TRX_Result(WINAPI*)(TRX_Handle handle);
struct TRX_SourceSummary;
using TRX_GetSourceSummary = TRX_Result(WINAPI*)(TRX_Handle handle, TRX_SourceSummary* summary);
using TRX_GetStreamFormat = TRX_Result(WINAPI*)(TRX_Handle handle, uint32_t kind, void* format);
using TRX_ReadStream = TRX_Result(WINAPI*)(TRX_Handle handle, uint32_t kind, void* request);
using TRX_ReadStreamEx = TRX_Result(WINAPI*)(TRX_Handle handle, uint32_t kind, void* request, uint32_t extra);

struct TRX_PluginEntries {
    uint32_t Size;  // 24
    TRX_OpenSource OpenSource;
    TRX_CloseSource CloseSource;
    TRX_GetSourceSummary GetSourceSummary;
    TRX_GetStreamFormat GetStreamFormat;
    TRX_ReadStream ReadStream;
};

struct TRX_SourceSummary {
    uint32_t Size;  // 8
    uint32_t StreamKinds;
};

struct TRX_VideoFormat {
    uint32_t Size;  // 32
    int64_t FrameCount;
    uint32_t Rate;   // frames per second = Rate / Scale
    uint32_t Scale;
    int32_t Width;
    int32_t Height;
    uint32_t BitCount;  // 24
};

struct TRX_AudioFormat {
    uint32_t Size;  // 32
    int64_t SampleCount;  // sample frames (one sample of every channel)
    uint32_t Rate;        // samples per second = Rate div Scale
    uint32_t Scale;
    uint32_t Channels;
    uint32_t BitsPerSample;
    uint32_t BlockAlign;  // not read by the host
};

struct TRX_FrameRequest {
    uint32_t Size;  // 20
    int64_t Frame;
    void* Buffer;   // first byte of the picture's top row
    int32_t Pitch;  // bytes from one row to the row below; may be negative
};

struct TRX_SampleRequest {
    uint32_t Size;  // 28
    int64_t Start;
    uint32_t Wanted;
    uint32_t Delivered;  // written by the plug-in
    uint32_t BufferBytes;
    void* Buffer;
};

#pragma pack(pop)

using TRX_GetPluginInfo = TRX_Result(WINAPI*)(TRX_PluginSummary* summary);
using TRX_GetPluginFunc = TRX_Result(WINAPI*)(TRX_PluginEntries* entries);
using TRX_GetPluginFuncEx = void*(WINAPI*)(uint32_t number);

// A plug-in built into the program: the same entry points as a library's
// exports. An in-program record, not a file or wire format.
struct TRX_PluginClass {
    TRX_GetPluginInfo GetInfo;
    TRX_GetPluginFunc GetEntries;
    TRX_GetPluginFuncEx GetEntriesEx;  // null when the plug-in has no extensions
    uint8_t Settings[5];               // not read by the host
    const char* Ident;
    const char* Comment;
};

} // extern "C"

// The record sizes that the host passes; plug-ins reject other sizes.
constexpr uint32_t RX_SIZE_PLUGIN_SUMMARY = 528;
constexpr uint32_t RX_SIZE_PLUGIN_ENTRIES = 24;
constexpr uint32_t RX_SIZE_SOURCE_SUMMARY = 8;
constexpr uint32_t RX_SIZE_VIDEO_FORMAT = 32;
constexpr uint32_t RX_SIZE_AUDIO_FORMAT = 32;
constexpr uint32_t RX_SIZE_FRAME_REQUEST = 20;
constexpr uint32_t RX_SIZE_SAMPLE_REQUEST = 28;

static_assert(sizeof(void*) == 4, "the plug-in interface is a 32-bit interface");

static_assert(sizeof(TRX_PluginSummary) == RX_SIZE_PLUGIN_SUMMARY);
static_assert(offsetof(TRX_PluginSummary, Version) == 4);
static_assert(offsetof(TRX_PluginSummary, Revision) == 8);
static_assert(offsetof(TRX_PluginSummary, StreamKinds) == 12);
static_assert(offsetof(TRX_PluginSummary, Description) == 16);
static_assert(offsetof(TRX_PluginSummary, FileFilter) == 272);

static_assert(sizeof(TRX_PluginEntries) == RX_SIZE_PLUGIN_ENTRIES);
static_assert(offsetof(TRX_PluginEntries, OpenSource) == 4);
static_assert(offsetof(TRX_PluginEntries, CloseSource) == 8);
static_assert(offsetof(TRX_PluginEntries, GetSourceSummary) == 12);
static_assert(offsetof(TRX_PluginEntries, GetStreamFormat) == 16);
static_assert(offsetof(TRX_PluginEntries, ReadStream) == 20);

static_assert(sizeof(TRX_SourceSummary) == RX_SIZE_SOURCE_SUMMARY);
static_assert(offsetof(TRX_SourceSummary, StreamKinds) == 4);

static_assert(sizeof(TRX_VideoFormat) == RX_SIZE_VIDEO_FORMAT);
static_assert(offsetof(TRX_VideoFormat, FrameCount) == 4);
static_assert(offsetof(TRX_VideoFormat, Rate) == 12);
static_assert(offsetof(TRX_VideoFormat, Scale) == 16);
static_assert(offsetof(TRX_VideoFormat, Width) == 20);
static_assert(offsetof(TRX_VideoFormat, Height) == 24);
static_assert(offsetof(TRX_VideoFormat, BitCount) == 28);

static_assert(sizeof(TRX_AudioFormat) == RX_SIZE_AUDIO_FORMAT);
static_assert(offsetof(TRX_AudioFormat, SampleCount) == 4);
static_assert(offsetof(TRX_AudioFormat, Rate) == 12);
static_assert(offsetof(TRX_AudioFormat, Scale) == 16);
static_assert(offsetof(TRX_AudioFormat, Channels) == 20);
static_assert(offsetof(TRX_AudioFormat, BitsPerSample) == 24);
static_assert(offsetof(TRX_AudioFormat, BlockAlign) == 28);

static_assert(sizeof(TRX_FrameRequest) == RX_SIZE_FRAME_REQUEST);
static_assert(offsetof(TRX_FrameRequest, Frame) == 4);
static_assert(offsetof(TRX_FrameRequest, Buffer) == 12);
static_assert(offsetof(TRX_FrameRequest, Pitch) == 16);

static_assert(sizeof(TRX_SampleRequest) == RX_SIZE_SAMPLE_REQUEST);
static_assert(offsetof(TRX_SampleRequest, Start) == 4);
static_assert(offsetof(TRX_SampleRequest, Wanted) == 12);
static_assert(offsetof(TRX_SampleRequest, Delivered) == 16);
static_assert(offsetof(TRX_SampleRequest, BufferBytes) == 20);
static_assert(offsetof(TRX_SampleRequest, Buffer) == 24);
