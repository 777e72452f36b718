#include "download/TPipelineDepth.h"

#include <algorithm>
#include <cmath>

namespace {

// Weight of a new sample in the smoothed figure.
constexpr double kNewSampleWeight = 0.25;

void Smooth(double& figure, std::chrono::nanoseconds sample) {
    const auto value = static_cast<double>(std::max<int64_t>(sample.count(), 0));
    figure = figure < 0 ? value : figure + kNewSampleWeight * (value - figure);
}

} // namespace

TPipelineDepth::TPipelineDepth(int initial, int maximum)
    : maximum_(std::max(maximum, 1)), minimum_(std::clamp(initial, 1, maximum_)), depth_(minimum_) {
}

void TPipelineDepth::RoundTrip(std::chrono::nanoseconds taken) {
    Smooth(roundTripNs_, taken);
    Update();
}

void TPipelineDepth::Transfer(std::chrono::nanoseconds taken) {
    Smooth(transferNs_, taken);
    Update();
}

void TPipelineDepth::Update() {
    if (roundTripNs_ < 0 || transferNs_ < 0) {
        return;
    }
    // A reply that came in one read takes no measurable time: a microsecond
    // keeps the quotient finite, and the maximum bounds it.
    const double transfer = std::max(transferNs_, 1000.0);
    const double covering = std::ceil(roundTripNs_ / transfer);
    const double wanted = std::min(covering + 1, static_cast<double>(maximum_));
    depth_ = std::clamp(static_cast<int>(wanted), minimum_, maximum_);
}
