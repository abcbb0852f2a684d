#include "TRunProgress.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarnix {

namespace {

constexpr uint32_t kMsPerSecond = 1000;
constexpr uint32_t kSecondsPerMinute = 60;
constexpr uint32_t kSecondsPerHour = 3600;
constexpr int kPercent = 100;
// Below this part done (1 %) and this time taken (1 s) an estimate of what
// is left would swing too far to be of use.
constexpr double kMinFractionForEstimate = 0.01;
constexpr uint32_t kMinElapsedForEstimateMs = 1000;

std::wstring TwoDigits(uint32_t n) { return (n < 10 ? L"0" : L"") + std::to_wstring(n); }

double Clamped(double fraction) { return fraction >= 0.0 ? std::min(fraction, 1.0) : 0.0; }

} // namespace

void TRunProgress::Start(uint32_t nowMs, std::vector<uint64_t> turnWeights)
{
    step_ = TRunStep{};
    weights_ = std::move(turnWeights);
    before_.assign(1, 0.0);
    for (uint64_t w : weights_)
        before_.push_back(before_.back() + double(w));
    runStart_ = jobStart_ = now_ = nowMs;
}

void TRunProgress::Update(const TRunStep& step, uint32_t nowMs)
{
    if (step.Turn != step_.Turn || step.Key != step_.Key)
        jobStart_ = nowMs;  // the next job's turn
    step_ = step;
    now_ = nowMs;
}

double TRunProgress::RunFraction() const
{
    const double total = before_.empty() ? 0.0 : before_.back();
    if (step_.Turns <= 0 || size_t(step_.Turns) != weights_.size() || total <= 0.0)
        return step_.Run();
    if (step_.Turn >= step_.Turns)
        return 1.0;
    const size_t turn = size_t(std::max(step_.Turn, 0));
    return (before_[turn] + double(weights_[turn]) * Clamped(step_.Job)) / total;
}

int TRunProgress::JobPercent() const { return int(std::floor(Clamped(step_.Job) * kPercent)); }

int TRunProgress::Bar(double fraction) { return int(std::lround(Clamped(fraction) * kBarRange)); }

std::optional<uint32_t> TRunProgress::Remaining(uint32_t elapsedMs, double fraction)
{
    fraction = Clamped(fraction);
    if (fraction < kMinFractionForEstimate || elapsedMs < kMinElapsedForEstimateMs)
        return std::nullopt;
    return uint32_t(std::lround(double(elapsedMs) * (1.0 - fraction) / fraction));
}

std::wstring TRunProgress::Duration(uint32_t ms)
{
    const uint32_t seconds = ms / kMsPerSecond;
    const uint32_t hours = seconds / kSecondsPerHour;
    const uint32_t minutes = seconds % kSecondsPerHour / kSecondsPerMinute;
    const uint32_t rest = seconds % kSecondsPerMinute;
    if (hours > 0)
        return std::to_wstring(hours) + L":" + TwoDigits(minutes) + L":" + TwoDigits(rest);
    return std::to_wstring(minutes) + L":" + TwoDigits(rest);
}

std::wstring TRunProgress::TimesText() const
{
    auto part = [](uint32_t elapsed, std::optional<uint32_t> left) {
        std::wstring text = Duration(elapsed);
        if (left)
            text += L", about " + Duration(*left) + L" left";
        return text;
    };
    std::wstring text;
    if (step_.Turn < step_.Turns)
        text = L"Job " + std::to_wstring(step_.Turn + 1) + L" of " + std::to_wstring(step_.Turns) + L": " +
               part(JobElapsedMs(), JobRemainingMs()) + L"   ";
    return text + L"Run: " + part(RunElapsedMs(), RunRemainingMs());
}

std::wstring TRunProgress::EndText(const TRunResult& result) const
{
    return std::wstring(result.Stopped ? L"Run stopped after " : L"Run over in ") + Duration(RunElapsedMs()) +
           L": " + std::to_wstring(result.Completed) + L" completed, " + std::to_wstring(result.NotCompleted()) +
           L" not completed";
}

std::wstring TRunProgress::Title(std::wstring_view caption) const
{
    return std::to_wstring(JobPercent()) + L"% - " + std::wstring(caption);
}

} // namespace tarnix
