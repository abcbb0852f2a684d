// Rebuilds whole interlaced frames from pictures delivered one per field.
//
// Wine's decoding splitter (winegstreamer) puts GStreamer's "deinterlace"
// element behind every decoded video stream, and with its defaults (mode
// auto, fields all) an interlaced source arrives at twice its frame rate:
// one picture per field, at the field's time, with that field's own lines
// as decoded and the other field's lines interpolated from them. Measured
// on Wine 8.0 with GStreamer 1.22 against ffmpeg's decoding (without a
// deinterlacer) of a DV AVI, a top-field-first MPEG-2 program stream and an
// interlaced H.264 MP4: the kept lines, luma and chroma, are ffmpeg's (every
// luma sample equal, a very few chroma samples of DV and MPEG-2 a level
// apart), and the interpolated ones lie close to the mean of their
// neighbours. Weaving the
// kept lines of a frame's two field pictures gives back the frame as it was
// coded.
//
// The weaver takes the field pictures in stream order, pairs them on the
// field grid that the stream's first picture starts (a first field and the
// field after it), and hands on one picture per frame, stamped with the
// frame's start. Which lines a picture kept it tells from the picture
// itself: the interpolated lines lie nearer the mean of their neighbours
// than the kept ones; that also gives the field order, which differs
// between sources (DV is bottom field first, MPEG-2 and H.264 say it per
// picture). A field without its partner (a lost field, the end of the
// stream) is handed on alone, as the picture of its frame. Works in the
// platform's decoded layout, before any colour conversion. Free of
// windows.h; not thread-safe (the grabber calls it under its lock).
#pragma once

#include "SamplePosition.h"
#include "TPictureConverter.h"
#include "TSampleData.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnix {

// Where the rows of one plane of a decoded picture lie in its bytes.
struct TRowPlane {
    size_t Offset = 0;  // of the first row
    size_t Stride = 0;  // from one row to the next
    size_t Rows = 0;
    size_t RowBytes = 0;  // bytes of picture in a row
};

// The planes of a picture of `layout` as the platform lays it out (the
// same rules as TPictureConverter's): the luma plane, or the packed picture,
// first. Chroma rows of 4:2:0 layouts alternate between the fields as the
// luma rows do.
std::vector<TRowPlane> PicturePlanes(TPixelLayout layout, int32_t width, int32_t rows);

// Whether the platform delivers a stream of `container` frames per second
// one picture per field: its `delivered` rate is exactly twice the
// container's. False where either rate is unknown.
bool DeliversFields(position::TFrameRate delivered, position::TFrameRate container);

// Half of a rate, exactly (60000/1001 gives 30000/1001, 25/1 gives 25/2).
position::TFrameRate HalfRate(position::TFrameRate rate);

class TFieldWeaver {
public:
    // `planes` of each field picture; `fieldRate` the rate the pictures
    // arrive at (twice the frame rate).
    TFieldWeaver(std::vector<TRowPlane> planes, position::TFrameRate fieldRate);

    // Takes the next field picture (its StartTime and StopTime in 100 ns
    // from the stream's start). Returns the frame it completes, or the
    // field alone when it is a second field without its first; null while
    // it holds a first field for its partner. A first field held before
    // that lost its partner goes to `earlier` (null otherwise), to be
    // handed on before the result. A returned frame starts at its first
    // field's time and ends at its second field's end. Pictures too short
    // for the planes are handed on unwoven.
    TSampleDataPtr Add(TSampleDataPtr field, TSampleDataPtr& earlier);
    // The first field held for a partner that will not come (the end of the
    // stream), or null.
    TSampleDataPtr Flush();
    // Forgets a held field (a seek).
    void Reset() noexcept { held_.reset(); }

    // Whether the last weave took the first field's even rows (the top
    // field first); for tests.
    bool TopFieldFirst() const noexcept { return firstKeepsEven_; }

private:
    int64_t FieldIndex(int64_t startTime) const;
    bool Fits(const TSampleData& picture) const;
    // How far the rows of `parity` (0 even, 1 odd) of the first plane lie
    // from the mean of their neighbours: small for interpolated rows.
    uint64_t InterpolationError(const uint8_t* picture, int parity) const;
    void Weave(TSampleData& first, const TSampleData& second);

    std::vector<TRowPlane> planes_;
    size_t pictureBytes_ = 0;
    long double fieldDuration_;  // 100 ns
    bool haveOrigin_ = false;
    int64_t origin_ = 0;         // start of the stream's first field
    TSampleDataPtr held_;
    int64_t heldIndex_ = 0;
    bool firstKeepsEven_ = true;  // until a picture says otherwise: top field first
};

} // namespace tarnix
