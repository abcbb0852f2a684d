// The grabbing filter and its pin, alone and inside Wine's filter graph.
#include "EDSGetSampleError.h"
#include "MovieFiles.h"
#include "TGetSampleFilter.h"
#include "TGetSampleInputPin.h"

#include "TMemAllocator.h"
#include <tarnix/ComPtr.h>

#include <gtest/gtest.h>

#include <amvideo.h>
#include <control.h>
#include <dvdmedia.h>
#include <evcode.h>
#include <mmreg.h>
#include <uuids.h>

#include <cstring>
#include <vector>

namespace tarnix {
namespace {

using test::MakeMovie;
using test::MovieRecipe;
using test::TempDir;

// A media type whose format block lives in the test (the filter copies it).
struct TestType {
    AM_MEDIA_TYPE type{};
    std::vector<BYTE> format;

    // pbFormat points into this object's own vector. Moving a TestType keeps that pointer good,
    // since a moved vector hands over its buffer, but a copy would still point at the block of the
    // original. The tests therefore change an object in place or pass it by reference or pointer.
    TestType(const GUID& major, const GUID& sub, const GUID& formatType, std::vector<BYTE> block)
        : format(std::move(block))
    {
        type.majortype = major;
        type.subtype = sub;
        type.formattype = formatType;
        type.cbFormat = ULONG(format.size());
        // An empty block gives a null pointer, because data() of an empty vector need not be null.
        type.pbFormat = format.empty() ? nullptr : format.data();
    }
};

// Takes the object's raw bytes, padding included, so T has to be a plain structure without
// pointers to data of its own.
template <class T>
std::vector<BYTE> Bytes(const T& value)
{
    std::vector<BYTE> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

BITMAPINFOHEADER Header(int width, int height)
{
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    // Rows of a DIB are padded to a multiple of four bytes: 64 pixels take 192 bytes, (192 + 3) /
    // 4 * 4 stays 192, and 48 rows make 9216.
    header.biSizeImage = DWORD((width * 3 + 3) / 4 * 4 * height);
    return header;
}

// The duration is in units of 100 ns, so 400000 is 40 ms a frame, or 25 frames a second.
TestType Rgb24(REFERENCE_TIME avgTimePerFrame, int width = 64, int height = 48)
{
    VIDEOINFOHEADER info{};
    info.AvgTimePerFrame = avgTimePerFrame;
    info.bmiHeader = Header(width, height);
    return TestType(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, Bytes(info));
}

// The subtype is set apart from the wave format, so a test can pair a PCM block with GUID_NULL or
// another subtype. For 44100 Hz, 2 channels and 16 bits the block alignment is 2 * 16 / 8 = 4 and
// the byte rate 176400.
TestType Pcm(const GUID& sub, DWORD rate, WORD channels, WORD bits)
{
    WAVEFORMATEX wave{};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = channels;
    wave.nSamplesPerSec = rate;
    wave.wBitsPerSample = bits;
    wave.nBlockAlign = WORD(channels * bits / 8);
    wave.nAvgBytesPerSec = rate * wave.nBlockAlign;
    return TestType(MEDIATYPE_Audio, sub, FORMAT_WaveFormatEx, Bytes(wave));
}

// The filter held for a test, released at its end.
class FilterHolder {
public:
    // Members are initialised in the order of their declaration, and held is made from filter, so
    // filter has to stay declared first. The raw pointer gives the tests the class's own fields
    // and is good only as long as held lives.
    explicit FilterHolder(TSampleKinds kinds) : filter(new TGetSampleFilter(kinds)), held(filter->BaseFilter()) {}
    TGetSampleFilter* filter;
    ComPtr<IBaseFilter> held;
};

// One sample of the framework's own allocator.
class SampleSource {
public:
    // The order is the allocator's contract: the properties are set while it is decommitted, and
    // GetBuffer hands out a sample only after Commit.
    SampleSource()
    {
        allocator = ComPtr<IMemAllocator>(new TMemAllocator);
        // One buffer of 64 bytes, alignment 1, no prefix. The size has nothing to do with a
        // picture's; the callbacks in these tests don't look at the data.
        ALLOCATOR_PROPERTIES request{1, 64, 1, 0}, actual{};
        EXPECT_EQ(allocator->SetProperties(&request, &actual), S_OK);
        EXPECT_EQ(allocator->Commit(), S_OK);
        EXPECT_EQ(allocator->GetBuffer(sample.put(), nullptr, nullptr, 0), S_OK);
    }
    // The sample goes back first, so that no buffer is still out when the allocator is
    // decommitted.
    ~SampleSource()
    {
        sample.reset();
        allocator->Decommit();
    }
    ComPtr<IMemAllocator> allocator;
    ComPtr<IMediaSample> sample;
};

TEST(GetSampleFilter, AcceptsOnlyItsKinds)
{
    FilterHolder video({skRGB24});
    FilterHolder audio({skAudio});
    FilterHolder both({skRGB24, skRGB32});
    TestType rgb24 = Rgb24(400000);
    TestType rgb32 = Rgb24(400000);
    // Only the subtype changes; the bitmap header still says 24 bits. The answers below therefore
    // depend on the GUID and not on the bit count.
    rgb32.type.subtype = MEDIASUBTYPE_RGB32;
    TestType pcm = Pcm(MEDIASUBTYPE_PCM, 44100, 2, 16);
    // Sound without a subtype still counts as PCM, as long as the major type and the format type
    // fit.
    TestType untyped = Pcm(GUID_NULL, 44100, 2, 16);
    TestType pcmOtherFormat = Pcm(MEDIASUBTYPE_PCM, 44100, 2, 16);
    pcmOtherFormat.type.formattype = FORMAT_VideoInfo;

    EXPECT_TRUE(video.filter->CheckMediaType(rgb24.type));
    EXPECT_FALSE(video.filter->CheckMediaType(rgb32.type)) << "the graph has to convert RGB32 for the video filter";
    EXPECT_FALSE(video.filter->CheckMediaType(pcm.type));
    EXPECT_TRUE(audio.filter->CheckMediaType(pcm.type));
    EXPECT_TRUE(audio.filter->CheckMediaType(untyped.type));
    EXPECT_FALSE(audio.filter->CheckMediaType(pcmOtherFormat.type));
    EXPECT_FALSE(audio.filter->CheckMediaType(rgb24.type));
    EXPECT_TRUE(both.filter->CheckMediaType(rgb32.type));

    // The pin asks the filter.
    EXPECT_EQ(video.filter->InputPin()->QueryAccept(&rgb24.type), S_OK);
    // S_FALSE is how a pin says no here. It is a success code, so a caller has to compare with
    // S_OK and not use SUCCEEDED.
    EXPECT_EQ(video.filter->InputPin()->QueryAccept(&rgb32.type), S_FALSE);
}

TEST(GetSampleFilter, VideoRateComesFromTheFrameDuration)
{
    struct Case {
        REFERENCE_TIME avgTimePerFrame;
        // The rate is 10000000 divided by the duration: 400000 gives 25 and 333667 about 29.97. A
        // duration of 0 can't be divided by, so the filter falls back to 30 and sets FRateUnknown.
        // The comparison has no tolerance, hence the long double division in the expected value.
        long double rate;
        bool unknown;
    } cases[] = {{400000, 25, false}, {333667, 10000000.0L / 333667, false}, {0, 30, true}};
    for (const Case& c : cases) {
        FilterHolder holder({skRGB24});
        // A negative height means rows stored from the top down; the sign has to reach FFormat
        // unchanged, which the comparison of the header's bytes checks.
        TestType type = Rgb24(c.avgTimePerFrame, 72, -40);
        holder.filter->ApplyMediaType(type.type);
        EXPECT_EQ(holder.filter->FRate, c.rate) << c.avgTimePerFrame;
        EXPECT_EQ(holder.filter->FRateUnknown, c.unknown) << c.avgTimePerFrame;
        EXPECT_EQ(holder.filter->FKind, skRGB24);
        EXPECT_EQ(holder.filter->FBlockAlign, 0u);
        // Only the 40-byte BITMAPINFOHEADER is kept in FFormat, without the rectangles and times
        // that precede it in the format block.
        ASSERT_EQ(holder.filter->FFormat.size(), 40u);
        const BITMAPINFOHEADER expected = Header(72, -40);
        EXPECT_EQ(0, std::memcmp(holder.filter->FFormat.data(), &expected, 40));
        // A deep copy: the format block is the filter's own.
        EXPECT_NE(holder.filter->FMediaType.pbFormat, type.type.pbFormat);
        EXPECT_EQ(holder.filter->FMediaType.cbFormat, type.type.cbFormat);
    }
}

TEST(GetSampleFilter, VideoInfoHeader2FoldsToItsBitmapHeader)
{
    VIDEOINFOHEADER2 info{};
    info.AvgTimePerFrame = 400000;
    // The aspect and interlace fields sit between the frame duration and the bitmap header, which
    // moves from offset 48 in a VIDEOINFOHEADER to 72 here. With these values not zero, reading at
    // the old offset would give other bytes than the header's and fail the comparison.
    info.dwPictAspectRatioX = 16;
    info.dwPictAspectRatioY = 9;
    info.dwInterlaceFlags = 0x1;
    info.bmiHeader = Header(320, 240);
    TestType type(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo2, Bytes(info));
    FilterHolder holder({skRGB24});
    holder.filter->ApplyMediaType(type.type);
    EXPECT_EQ(holder.filter->FRate, 25);
    ASSERT_EQ(holder.filter->FFormat.size(), 40u);
    EXPECT_EQ(0, std::memcmp(holder.filter->FFormat.data(), &info.bmiHeader, 40));
}

TEST(GetSampleFilter, AudioTakesRateBlockAlignAndTheBareWaveFormat)
{
    FilterHolder holder({skAudio});
    holder.filter->FRateUnknown = true;  // audio leaves it as it was
    TestType type = Pcm(GUID_NULL, 22050, 1, 8);
    holder.filter->ApplyMediaType(type.type);
    // For sound FRate is the sample rate, where for video it is frames per second.
    EXPECT_EQ(holder.filter->FRate, 22050);
    EXPECT_EQ(holder.filter->FBlockAlign, 1u);
    EXPECT_EQ(holder.filter->FKind, skAudio);
    EXPECT_TRUE(holder.filter->FRateUnknown);
    // 18 bytes are a whole WAVEFORMATEX, whose last two bytes are cbSize.
    ASSERT_EQ(holder.filter->FFormat.size(), 18u);
    EXPECT_EQ(0, std::memcmp(holder.filter->FFormat.data(), type.format.data(), 18));
}

TEST(GetSampleFilter, ShortWaveFormatReadsWithoutExtraSize)
{
    // A 16-byte PCMWAVEFORMAT has no cbSize; nothing past it is read.
    TestType type = Pcm(MEDIASUBTYPE_PCM, 48000, 2, 16);
    // Shrinking a vector doesn't move its buffer, so pbFormat stays good. cbFormat was taken in
    // the constructor and has to be set again by hand.
    type.format.resize(16);
    type.type.cbFormat = 16;
    FilterHolder holder({skAudio});
    holder.filter->ApplyMediaType(type.type);
    EXPECT_EQ(holder.filter->FBlockAlign, 4u);
    ASSERT_EQ(holder.filter->FFormat.size(), 18u);
    // cbSize lies at offset 16, just past the 16 bytes given, so the filter has to supply the zero
    // itself.
    EXPECT_EQ(reinterpret_cast<const WAVEFORMATEX*>(holder.filter->FFormat.data())->cbSize, 0);
}

TEST(GetSampleFilter, RefusedTypesRaiseInvalidMediaType)
{
    // Float sound is refused here because FTakeFloatAudio isn't set on the filter, although
    // skAudio is among its kinds.
    TestType noKind = Pcm(MEDIASUBTYPE_IEEE_FLOAT, 44100, 2, 32);
    TestType shortVideo = Rgb24(400000);
    // Only the stated length shrinks; the block in memory keeps its 88 bytes (48 before the bitmap
    // header and 40 for it). The refusal has to come from cbFormat.
    shortVideo.type.cbFormat = 87;  // one byte short of a VIDEOINFOHEADER
    TestType shortAudio = Pcm(MEDIASUBTYPE_PCM, 44100, 2, 16);
    // 14 bytes end before wBitsPerSample, unlike the 16 bytes that the test above has accepted.
    shortAudio.type.cbFormat = 14;
    TestType noBlock = Rgb24(400000);
    noBlock.type.cbFormat = 0;
    noBlock.type.pbFormat = nullptr;
    // Pointers, because an initializer list copies its elements and a copied TestType would point
    // at another object's block.
    for (TestType* type : {&noKind, &shortVideo, &shortAudio, &noBlock}) {
        FilterHolder holder({skRGB24, skAudio});
        try {
            holder.filter->ApplyMediaType(type->type);
            ADD_FAILURE() << "accepted";
        } catch (const EDSGetSampleError& error) {
            EXPECT_EQ(error.Message(), kMsgInvalidMediaType);
        }
        // The copy stays, as the connection type of a refused connection.
        EXPECT_TRUE(IsEqualGUID(holder.filter->FMediaType.subtype, type->type.subtype));
    }
}

// Decoded float sound as Wine's decoding splitter offers it: a
// WAVEFORMATEXTENSIBLE with the float SubFormat, or a plain WAVEFORMATEX
// with WAVE_FORMAT_IEEE_FLOAT.
TestType FloatSound(DWORD rate, WORD channels, WORD bits, bool extensible)
{
    WAVEFORMATEXTENSIBLE wave{};
    wave.Format.wFormatTag = extensible ? WAVE_FORMAT_EXTENSIBLE : WAVE_FORMAT_IEEE_FLOAT;
    wave.Format.nChannels = channels;
    wave.Format.nSamplesPerSec = rate;
    wave.Format.wBitsPerSample = bits;
    wave.Format.nBlockAlign = WORD(channels * bits / 8);
    wave.Format.nAvgBytesPerSec = rate * wave.Format.nBlockAlign;
    // cbSize counts the bytes after the 18 of WAVEFORMATEX: 40 - 18 = 22 for the extensible form.
    wave.Format.cbSize = extensible ? 22 : 0;
    wave.Samples.wValidBitsPerSample = bits;
    wave.SubFormat = MEDIASUBTYPE_IEEE_FLOAT;  // the same value as KSDATAFORMAT_SUBTYPE_IEEE_FLOAT
    std::vector<BYTE> block = Bytes(wave);
    if (!extensible)
        block.resize(sizeof(WAVEFORMATEX));
    // Built after the block is cut, so that cbFormat is 40 for the extensible form and 18 for the
    // plain one.
    return TestType(MEDIATYPE_Audio, MEDIASUBTYPE_IEEE_FLOAT, FORMAT_WaveFormatEx, block);
}

TEST(GetSampleFilter, FloatSoundConnectsOnlyWhereTakenAndIsServedAsPcm)
{
    struct Case {
        const char* name;
        TestType type;
        bool taken;  // by an audio filter with FTakeFloatAudio
        // The served sound has 16 bits, so this is two bytes for each channel: 12 for six
        // channels, where the 64-bit source has 48. The zeros of the refused cases aren't read,
        // since the loop goes on before it compares them.
        uint32_t blockAlign;
    };
    Case cases[] = {
        {"32-bit stereo, extensible", FloatSound(44100, 2, 32, true), true, 4},
        {"32-bit mono, plain", FloatSound(22050, 1, 32, false), true, 2},
        {"64-bit six channels, extensible", FloatSound(48000, 6, 64, true), true, 12},
        {"24-bit", FloatSound(44100, 2, 24, true), false, 0},
        {"extensible block cut short", FloatSound(44100, 2, 32, true), false, 0},
        {"extensible with the PCM SubFormat", FloatSound(44100, 2, 32, true), false, 0},
        {"a block alignment of half a frame", FloatSound(44100, 2, 32, false), false, 0},
        {"no rate", FloatSound(0, 2, 32, false), false, 0},
    };
    // One byte short of the 40 of a WAVEFORMATEXTENSIBLE; the block itself stays whole.
    cases[4].type.type.cbFormat = 39;
    // The media type's subtype still says float, so the refusal shows that the filter looks at the
    // SubFormat inside the block too.
    reinterpret_cast<WAVEFORMATEXTENSIBLE*>(cases[5].type.format.data())->SubFormat = MEDIASUBTYPE_PCM;
    // Two channels of 32 bits need 8 bytes a frame; 4 contradicts the other fields.
    reinterpret_cast<WAVEFORMATEX*>(cases[6].type.format.data())->nBlockAlign = 4;

    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterHolder plain({skAudio});
        FilterHolder taking({skAudio});
        taking.filter->FTakeFloatAudio = true;
        FilterHolder video({skRGB24});
        // The flag alone is not enough: without skAudio among its kinds the filter still refuses
        // float sound.
        video.filter->FTakeFloatAudio = true;
        EXPECT_FALSE(plain.filter->CheckMediaType(c.type.type)) << "float is not a kind";
        EXPECT_FALSE(video.filter->CheckMediaType(c.type.type));
        EXPECT_EQ(taking.filter->CheckMediaType(c.type.type), c.taken);
        EXPECT_THROW(plain.filter->ApplyMediaType(c.type.type), EDSGetSampleError);
        if (!c.taken) {
            // Checking and applying have to agree: a type that CheckMediaType refuses must also
            // make ApplyMediaType throw.
            EXPECT_THROW(taking.filter->ApplyMediaType(c.type.type), EDSGetSampleError);
            continue;
        }
        taking.filter->ApplyMediaType(c.type.type);
        const auto& wave = *reinterpret_cast<const WAVEFORMATEX*>(c.type.format.data());
        EXPECT_EQ(taking.filter->FKind, skAudio);
        EXPECT_EQ(taking.filter->FRate, wave.nSamplesPerSec);
        EXPECT_EQ(taking.filter->FBlockAlign, c.blockAlign);
        EXPECT_TRUE(taking.filter->FFloatToPcm.Valid());
        // The converter keeps the source's frame size, 8 bytes for 32-bit stereo, while
        // FBlockAlign is that of the PCM served, 4 bytes.
        EXPECT_EQ(taking.filter->FFloatToPcm.SourceBlockAlign(), wave.nBlockAlign);
        ASSERT_EQ(taking.filter->FFormat.size(), 18u);
        const auto& served = *reinterpret_cast<const WAVEFORMATEX*>(taking.filter->FFormat.data());
        EXPECT_EQ(served.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(served.nChannels, wave.nChannels);
        EXPECT_EQ(served.nSamplesPerSec, wave.nSamplesPerSec);
        EXPECT_EQ(served.wBitsPerSample, 16);
        EXPECT_EQ(served.nBlockAlign, c.blockAlign);
        EXPECT_EQ(served.nAvgBytesPerSec, wave.nSamplesPerSec * c.blockAlign);
        EXPECT_EQ(served.cbSize, 0);

        // PCM after float: served as it comes again.
        TestType pcm = Pcm(MEDIASUBTYPE_PCM, 44100, 2, 16);
        // The same filter is used again, to show that a new type clears the converter and that
        // nothing of the float format stays behind.
        taking.filter->ApplyMediaType(pcm.type);
        EXPECT_FALSE(taking.filter->FFloatToPcm.Valid());
        EXPECT_EQ(0, std::memcmp(taking.filter->FFormat.data(), pcm.format.data(), 18));
    }
}

TEST(GetSampleFilter, IdentityNameAndPin)
{
    FilterHolder holder({skRGB24});
    CLSID id{};
    EXPECT_EQ(holder.filter->GetClassID(&id), S_OK);
    // The class identifier is written out here, so a change of it in the filter fails the test.
    const CLSID expected = {0x10aa1647, 0xcece, 0x40d4, {0x8c, 0x35, 0xd2, 0x5d, 0xda, 0x77, 0x5b, 0xef}};
    EXPECT_TRUE(IsEqualCLSID(id, expected));
    EXPECT_EQ(holder.filter->FilterName(), "GetSample");
    ComPtr<IPin> pin;
    EXPECT_EQ(holder.filter->FindPin(L"Input", pin.put()), S_OK);
    EXPECT_EQ(pin.get(), holder.filter->InputPin()->Pin());
    EXPECT_EQ(holder.filter->GetPinCount(), 1);
    PIN_DIRECTION direction;
    EXPECT_EQ(pin->QueryDirection(&direction), S_OK);
    EXPECT_EQ(direction, PINDIR_INPUT);
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(pin->QueryInterface(IID_IUnknown, unknown.put_void()), S_OK);
}

// The filter passes requests for the seeking interfaces on to the pin it is connected to. With no
// connection there is nobody to answer, and the result is E_NOINTERFACE; the graph test further
// down shows the connected case.
TEST(GetSampleFilter, SeekingInterfacesNeedAConnectedUpstreamPin)
{
    FilterHolder holder({skRGB24});
    ComPtr<IMediaSeeking> seeking;
    EXPECT_EQ(holder.filter->QueryInterface(IID_IMediaSeeking, seeking.put_void()), E_NOINTERFACE);
    EXPECT_FALSE(seeking);
    ComPtr<IMediaPosition> position;
    EXPECT_EQ(holder.filter->QueryInterface(IID_IMediaPosition, position.put_void()), E_NOINTERFACE);
    ComPtr<IMediaControl> control;
    EXPECT_EQ(holder.filter->QueryInterface(IID_IMediaControl, control.put_void()), E_NOINTERFACE);
}

struct CallbackCounts {
    int samples = 0;
    int ends = 0;
};

// counts is captured by reference, so it has to be alive whenever the filter may call back.
// sampleResult is captured by value and decides whether the filter treats the sample as failed.
void CountCallbacks(TGetSampleFilter* filter, CallbackCounts& counts, HRESULT sampleResult)
{
    filter->FOnSample = [&counts, sampleResult](IMediaSample*) {
        ++counts.samples;
        return sampleResult;
    };
    filter->FOnEndOfStream = [&counts] {
        ++counts.ends;
        return S_OK;
    };
}

TEST(GetSampleFilter, FailingSampleOutsideAGraphEndsTheStreamOnce)
{
    FilterHolder holder({skRGB24});
    CallbackCounts counts;
    CountCallbacks(holder.filter, counts, E_FAIL);
    SampleSource source;
    ComPtr<IMemInputPin> input;
    // The sample goes in through IMemInputPin, the way an upstream filter delivers it, and not
    // through the class's own ReceiveSample.
    ASSERT_EQ(holder.filter->InputPin()->Pin()->QueryInterface(IID_IMemInputPin, input.put_void()), S_OK);
    // No graph, no event sink: the answer is E_NOTIMPL.
    EXPECT_EQ(input->Receive(source.sample.get()), E_NOTIMPL);
    EXPECT_EQ(counts.samples, 1);
    // A failed sample makes the filter call FOnEndOfStream itself, so whoever waits for the end of
    // the stream is told although no EndOfStream came.
    EXPECT_EQ(counts.ends, 1);
}

TEST(GetSampleFilter, CallbackExceptionsBecomeFailures)
{
    FilterHolder holder({skRGB24});
    int ends = 0;
    holder.filter->FOnSample = [](IMediaSample*) -> HRESULT { throw EDSGetSampleError(L"x"); };
    holder.filter->FOnEndOfStream = [&ends]() -> HRESULT {
        ++ends;
        throw EDSGetSampleError(L"y");
    };
    EXPECT_EQ(holder.filter->InputPin()->EndOfStream(), E_FAIL);
    SampleSource source;
    EXPECT_EQ(holder.filter->InputPin()->ReceiveSample(source.sample.get()), E_NOTIMPL);
    // One call comes from EndOfStream above, the other from the sample: its exception counts as a
    // failed sample, which ends the stream. The second exception doesn't change that answer,
    // E_NOTIMPL for want of an event sink.
    EXPECT_EQ(ends, 2);
}

TEST(GetSampleFilter, SamplesPassDuringAFlushButTheEndOfTheStreamDoesNot)
{
    FilterHolder holder({skRGB24});
    CallbackCounts counts;
    CountCallbacks(holder.filter, counts, S_FALSE);
    SampleSource source;
    TGetSampleInputPin* pin = holder.filter->InputPin();
    EXPECT_EQ(pin->BeginFlush(), S_OK);
    // Success codes come back unchanged.
    EXPECT_EQ(pin->ReceiveSample(source.sample.get()), S_FALSE);
    // The pin answers S_OK during the flush but doesn't pass the call on, so only the counter
    // shows the difference.
    EXPECT_EQ(pin->EndOfStream(), S_OK);
    EXPECT_EQ(counts.samples, 1);
    EXPECT_EQ(counts.ends, 0) << "an end of the stream during a flush is the old stream's";
    EXPECT_EQ(pin->EndFlush(), S_OK);
    EXPECT_EQ(pin->NewSegment(0, 10, 1.0), S_OK);
    // After EndFlush the end of the stream belongs to the new data and reaches the callback again.
    EXPECT_EQ(pin->EndOfStream(), S_OK);
    EXPECT_EQ(counts.ends, 1);
    EXPECT_EQ(pin->FlushCount(), 1u);
}

// The filter inside a real filter graph, connected by RenderFile.
class GraphFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph.put_void()),
                  S_OK);
        filter = new TGetSampleFilter({skRGB24});
        // This reference ends with SetUp, after which the graph's own keeps the filter alive. The
        // raw pointer is therefore good only until TearDown releases the graph.
        ComPtr<IBaseFilter> held(filter->BaseFilter());
        ASSERT_EQ(graph->AddFilter(held.get(), L"GetSample"), S_OK);
    }
    void TearDown() override
    {
        // The graph has to go before the count of live objects is read and before COM is shut
        // down. A test's own pointers and samples are gone by then, as its body has ended; dir
        // outlives all this, so the movie is deleted only after the graph has let go of it.
        graph.reset();
        EXPECT_EQ(TInterfacedObject2::LiveObjects(), 0) << "releasing the graph destroys the filter";
        CoUninitialize();
    }

    void Render()
    {
        MovieRecipe recipe;
        recipe.Frames = 10;
        recipe.Samples = 17640;
        const std::wstring path = MakeMovie(dir, L"graph.avi", recipe);
        // RenderFile tries filters already in the graph before it looks for others, which is why
        // SetUp adds this one first. As it takes only RGB24, the graph has to put in whatever
        // decoder or converter leads there.
        ASSERT_TRUE(SUCCEEDED(graph->RenderFile(path.c_str(), nullptr)));
        ASSERT_TRUE(filter->InputPin()->IsConnected());
    }

    TempDir dir;
    ComPtr<IGraphBuilder> graph;
    TGetSampleFilter* filter = nullptr;
};

TEST_F(GraphFixture, ConnectionTypeGivesRateAndFormat)
{
    Render();
    EXPECT_EQ(filter->FKind, skRGB24);
    EXPECT_EQ(filter->FRate, 25);
    EXPECT_FALSE(filter->FRateUnknown);
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(filter->FFormat.data());
    // Render sets only the counts of frames and samples, so 160, 128 and the rate of 25 come from
    // MovieRecipe's defaults and change with them.
    EXPECT_EQ(header->biWidth, 160);
    EXPECT_EQ(header->biHeight, 128);
    EXPECT_EQ(header->biBitCount, 24);
    EXPECT_TRUE(IsEqualGUID(filter->FMediaType.subtype, MEDIASUBTYPE_RGB24));
}

TEST_F(GraphFixture, SeekingInterfacesAreTheUpstreamPins)
{
    Render();
    ComPtr<IPin> upstream;
    ASSERT_EQ(filter->InputPin()->ConnectedTo(upstream.put()), S_OK);
    ComPtr<IMediaSeeking> fromFilter, fromPin;
    ASSERT_EQ(filter->QueryInterface(IID_IMediaSeeking, fromFilter.put_void()), S_OK);
    ASSERT_EQ(upstream->QueryInterface(IID_IMediaSeeking, fromPin.put_void()), S_OK);
    // The same pointer means that the filter hands out the pin's interface itself, with no wrapper
    // of its own between.
    EXPECT_EQ(fromFilter.get(), fromPin.get());
    // The filter's own interfaces still answer first.
    ComPtr<IBaseFilter> base;
    EXPECT_EQ(filter->QueryInterface(IID_IBaseFilter, base.put_void()), S_OK);
    EXPECT_EQ(base.get(), filter->BaseFilter());
}

TEST_F(GraphFixture, DisconnectingDropsTheConnectionType)
{
    Render();
    ComPtr<IPin> upstream;
    ASSERT_EQ(filter->InputPin()->ConnectedTo(upstream.put()), S_OK);
    // IGraphBuilder::Disconnect breaks only the end it is given, so both pins have to be
    // disconnected.
    EXPECT_EQ(graph->Disconnect(filter->InputPin()->Pin()), S_OK);
    EXPECT_EQ(graph->Disconnect(upstream.get()), S_OK);
    AM_MEDIA_TYPE zero{};
    // The whole structure has to be zero, pbFormat and cbFormat included, so that no pointer to a
    // released format block remains.
    EXPECT_EQ(0, std::memcmp(&filter->FMediaType, &zero, sizeof zero));
    // The derived values stay.
    EXPECT_EQ(filter->FRate, 25);
    EXPECT_EQ(filter->FFormat.size(), 40u);
}

TEST_F(GraphFixture, FailingSampleReportsErrorAbortToTheGraph)
{
    CallbackCounts counts;
    CountCallbacks(filter, counts, E_ABORT);
    SampleSource source;
    // The same failure outside a graph gives E_NOTIMPL; here the event is delivered, and the
    // sink's S_OK replaces the callback's E_ABORT. The graph needn't run for this.
    EXPECT_EQ(filter->InputPin()->ReceiveSample(source.sample.get()), S_OK) << "the graph's event sink took the event";
    EXPECT_EQ(counts.ends, 1);
    ComPtr<IMediaEvent> events;
    ASSERT_EQ(graph.As(IID_IMediaEvent, events), S_OK);
    long code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    bool found = false;
    // A timeout of 0 takes what is queued without waiting. The graph may have queued events of its
    // own, so the loop looks through all of them for the one wanted.
    while (events->GetEvent(&code, &param1, &param2, 0) == S_OK) {
        if (code == EC_ERRORABORT) {
            found = true;
            // param1 is as wide as a pointer; the cast brings it back to the 32 bits of an HRESULT
            // before comparing.
            EXPECT_EQ(HRESULT(param1), E_ABORT);
            EXPECT_EQ(param2, 0);
        }
        // Each event fetched has to be freed, whatever its code, and only after its parameters
        // have been read.
        events->FreeEventParams(code, param1, param2);
    }
    EXPECT_TRUE(found);
}

} // namespace
} // namespace tarnix
