/*
 * Opens a movie through DSOpenSource and keeps the summary and formats it reports; picture reads
 * size their buffers from these. Each read fills a request record, passes it to DSReadStream and
 * checks that input fields come back unchanged. The checks are EXPECTs, so a failed one marks the
 * running test without ending it.
 */
#include "ReaderFile.h"

#include "MovieFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tarnix::test {

ReaderFile::ReaderFile(const std::wstring& path)
{
    const std::string ansi = Narrow(path);
    openResult_ = DSOpenSource(ansi.c_str(), &handle_);
    if (openResult_ != RX_OK) {
        handle_ = nullptr;
        return;
    }
    summary_.Size = RX_SIZE_SOURCE_SUMMARY;
    EXPECT_EQ(DSGetSourceSummary(handle_, &summary_), RX_OK);
    // A format is asked for only when the summary has its bit; without the stream its record stays
    // zeroed.
    if (summary_.StreamKinds & RX_KIND_VIDEO) {
        video_.Size = RX_SIZE_VIDEO_FORMAT;
        EXPECT_EQ(DSGetStreamFormat(handle_, RX_KIND_VIDEO, &video_), RX_OK);
    }
    if (summary_.StreamKinds & RX_KIND_AUDIO) {
        audio_.Size = RX_SIZE_AUDIO_FORMAT;
        EXPECT_EQ(DSGetStreamFormat(handle_, RX_KIND_AUDIO, &audio_), RX_OK);
    }
}

ReaderFile::~ReaderFile()
{
    Close();
}

void ReaderFile::Close()
{
    if (handle_) {
        EXPECT_EQ(DSCloseSource(handle_), RX_OK);
    }
    // Cleared so that the destructor's call after an explicit Close does not close the handle
    // twice.
    handle_ = nullptr;
}

TRX_Result ReaderFile::ReadPicture(int64_t frame, std::vector<uint8_t>& topDown)
{
    const int64_t stride = Stride();
    const int64_t height = video_.Height;
    std::vector<uint8_t> bottomUp(size_t(stride * height), 0xCD);
    TRX_FrameRequest request{};
    request.Size = RX_SIZE_FRAME_REQUEST;
    request.Frame = frame;
    // Picture row r goes to memory row height - 1 - r: at 160 pixels the stride is 480, and row 1
    // lies 480 bytes before row 0. The copy below undoes this.
    request.Buffer = bottomUp.data() + (height - 1) * stride;
    request.Pitch = -int32_t(stride);
    const TRX_Result result = DSReadStream(handle_, RX_KIND_VIDEO, &request);
    EXPECT_EQ(request.Frame, frame) << "the request's Frame is an input only";
    topDown.assign(bottomUp.size(), 0);
    for (int64_t r = 0; r < height; ++r)
        std::memcpy(&topDown[size_t(r * stride)], &bottomUp[size_t((height - 1 - r) * stride)], size_t(stride));
    return result;
}

int ReaderFile::FrameNumberAt(int64_t frame)
{
    std::vector<uint8_t> picture;
    if (ReadPicture(frame, picture) != RX_OK)
        return -1;
    return ReadFrameNumber(picture.data(), video_.Width, video_.Height, Stride());
}

TRX_Result ReaderFile::ReadAudio(int64_t start, uint32_t wanted, uint32_t bufferBytes, std::string& bytes,
                                 uint32_t& delivered)
{
    // This fill and the preset Delivered make bytes or a count that the call left unwritten
    // recognizable to the caller.
    bytes.assign(bufferBytes, char(0x5A));
    TRX_SampleRequest request{};
    request.Size = RX_SIZE_SAMPLE_REQUEST;
    request.Start = start;
    request.Wanted = wanted;
    request.Delivered = 0xFFFFFFFF;
    request.BufferBytes = bufferBytes;
    request.Buffer = bytes.data();
    const TRX_Result result = DSReadStream(handle_, RX_KIND_AUDIO, &request);
    EXPECT_EQ(request.Start, start) << "the request's Start is an input only";
    EXPECT_EQ(request.Wanted, wanted);
    EXPECT_EQ(request.BufferBytes, bufferBytes);
    delivered = request.Delivered;
    return result;
}

} // namespace tarnix::test
