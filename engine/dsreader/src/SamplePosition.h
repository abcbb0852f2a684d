// The arithmetic that numbers grabbed samples: positions from time stamps,
// the check of a media time against them, the joining of audio packets
// into runs, the stream length and the time origin of two streams. All of
// it in extended precision; the callers hold TExtendedPrecision.
#pragma once

#include <cstdint>

namespace tarnix::position {

// DirectShow times count 100 ns.
constexpr long double kTimeUnitsPerSecond = 10000000;

// The time-stamp rule: the unit (frame or sample frame) that a stream time
// (100 ns from the start of the stream) falls on, Trunc(time / unit +
// 0.49999): the nearest unit, an exact half going down.
int64_t FromStreamTime(int64_t streamTime, long double rate);

// Whether a media start time names the same unit as the stream time does:
// it lies within half a unit of the exact position of the stream time.
// Splitters that count media times in units agree; media times that hold
// 100-ns times (as on Wine) do not, except at the very start.
bool MediaStartAgrees(int64_t mediaStart, int64_t streamTime, long double rate);

// Whether an audio packet at `position` continues the run that is expected
// to go on at `nextPosition` (not negative): the two lie less than a tenth
// of a second apart.
bool ContinuesAudioRun(int64_t nextPosition, int64_t position, long double rate);

// The stream time of a seek target in seconds: Trunc(seconds × 10^7).
int64_t SeekOffset(long double seekSeconds);

// The seconds to hand the graph for a seek to `position`. The graph cuts
// seconds down to whole 100-ns units and starts the stream with the unit
// that holds that time: 3 / 25 s would become 1199999 and start with frame
// 2, 30000 / 44100 s would become 6802721 and start with sample 29999. The
// target is the first whole time unit at or after the position's start, a
// quarter unit more so that neither cutting nor rounding moves it.
double SeekSeconds(int64_t position, long double rate);

// Units in a stream of `durationSeconds`: at least 1,
// Trunc(rate × duration + 0.25).
int64_t StreamLength(long double rate, double durationSeconds);

// The stream positions that the host sees as frame 0 and sample 0 when a
// file has both streams: the earlier of the two starts, in whole units of
// the slower stream (to the nearest, an exact half down, as positions are
// numbered), in each stream's own units.
struct TStreamOrigin {
    int64_t VideoStart;
    int64_t AudioStart;
};
TStreamOrigin CommonOrigin(int64_t videoFirst, long double videoRate, int64_t audioFirst, long double audioRate);
// The same where the first picture's own stream time is known: when the
// pictures start no later than the sound, the host's sample 0 lies at that
// picture's time, so that the sound keeps its place against the picture
// also where the picture's time lies between two frame numbers (an MPEG
// program stream's first picture at 0.54 s is frame 13.5 at 25 fps: as
// frame 13, 0.52 s, its sound came 20 ms late against it).
TStreamOrigin CommonOrigin(int64_t videoFirst, int64_t videoFirstTime, long double videoRate, int64_t audioFirst,
                           long double audioRate);

// A frame rate as a fraction; Denominator 0 for none.
struct TFrameRate {
    uint32_t Numerator = 0;
    uint32_t Denominator = 0;
};

// numerator / denominator in lowest terms; none (Denominator 0) for a zero
// term or terms beyond 32 bits.
TFrameRate Reduced(uint64_t numerator, uint64_t denominator);

// The rate whose frame duration, rounded to whole 100-ns units, is
// `frameDuration` (as the platform reports it: 30 fps as 333333, 30000/1001
// as 333667): n/1 first, then n × 1000/1001 (the NTSC family), then the
// smallest other denominator up to 12 (12.5 fps is 25/2). None (Denominator
// 0) when no such rate rounds to it, or for a duration of 0 or less.
TFrameRate ExactFrameRate(int64_t frameDuration);

} // namespace tarnix::position
