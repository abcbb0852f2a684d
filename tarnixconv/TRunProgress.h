// What the job list window shows of a run while it goes on: how far the
// running job and the whole run are, how long each has taken, and how long
// each will take still, estimated from the time taken so far; the window's
// title with the running job's percentage. Free of windows.h: the window
// (TRunDisplay) gives it the tick counts and shows what it says.
#pragma once

#include "jobmodel/TJobList.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix {

class TRunProgress {
public:
    // The bars' range: tenths of a percent.
    static constexpr int kBarRange = 1000;

    // A run starts at `nowMs` (a tick count; it may wrap around). Each turn
    // weighs in the run's bar and estimate by its job's weight (the bytes
    // it is expected to write), so that a long job is most of a run; with
    // no weights, or not one per turn, or all of them 0, every turn weighs
    // the same.
    void Start(uint32_t nowMs, std::vector<uint64_t> turnWeights = {});
    // The whole run from 0 to 1.
    double RunFraction() const;
    // Where the run stands now.
    void Update(const TRunStep& step, uint32_t nowMs);

    int JobBar() const { return Bar(step_.Job); }
    int RunBar() const { return Bar(RunFraction()); }
    // The running job's whole percent (rounded down: 100 only when done).
    int JobPercent() const;
    uint32_t JobElapsedMs() const { return now_ - jobStart_; }
    uint32_t RunElapsedMs() const { return now_ - runStart_; }
    // Estimated from the time taken and the part done; nothing until the
    // part done is large enough to say anything.
    std::optional<uint32_t> JobRemainingMs() const { return Remaining(JobElapsedMs(), step_.Job); }
    std::optional<uint32_t> RunRemainingMs() const { return Remaining(RunElapsedMs(), RunFraction()); }

    // "Job 1 of 2: 0:03, about 0:05 left   Run: 0:03, about 0:12 left"
    std::wstring TimesText() const;
    // "Run over in 0:12: 2 completed, 1 not completed", or "Run stopped
    // after ..." for a run that RequestAbort ended.
    std::wstring EndText(const TRunResult& result) const;
    // "42% - caption"
    std::wstring Title(std::wstring_view caption) const;
    const TRunStep& Step() const { return step_; }

    // "0:07", "12:03", "1:02:03"
    static std::wstring Duration(uint32_t ms);

private:
    static int Bar(double fraction);
    static std::optional<uint32_t> Remaining(uint32_t elapsedMs, double fraction);

    TRunStep step_;
    std::vector<uint64_t> weights_;
    std::vector<double> before_;  // the weight of the turns before each turn, and the total last
    uint32_t runStart_ = 0;
    uint32_t jobStart_ = 0;
    uint32_t now_ = 0;
};

} // namespace tarnix
