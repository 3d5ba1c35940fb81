#include "kit/MessageThreadStallMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace velmora
{
namespace
{
constexpr int tickMs = 10;
}

MessageThreadStallMeter::MessageThreadStallMeter()
    : started (std::chrono::steady_clock::now()), last (started)
{
    startTimer (tickMs);
}

MessageThreadStallMeter::~MessageThreadStallMeter() { stopTimer(); }

void MessageThreadStallMeter::timerCallback()
{
    const auto now = std::chrono::steady_clock::now();
    const auto latenessMs = std::chrono::duration<double, std::milli> (now - last).count() - tickMs;
    last = now;

    const auto sinceStartMs = std::chrono::duration<double, std::milli> (now - started).count();

    if (latenessMs > longestMs)
    {
        longestMs = latenessMs;
        longestEndedMs = sinceStartMs;
    }

    if (latenessMs > loggedStallMs)
        juce::Logger::writeToLog ("message thread stalled " + juce::String (latenessMs, 1) + " ms (ended " + juce::String (sinceStartMs / 1000.0, 2)
                                  + " s after the start)");

    // About 100 values a second: an hour's worth is 1.4 MB.
    latenessesMs.push_back ((float) std::max (0.0, latenessMs));
}

double MessageThreadStallMeter::getP99Ms() const
{
    if (latenessesMs.empty())
        return 0.0;

    auto sorted = latenessesMs;
    const auto index = std::min (sorted.size() - 1, (size_t) std::ceil (0.99 * (double) sorted.size()) - 1);
    std::nth_element (sorted.begin(), sorted.begin() + (std::ptrdiff_t) index, sorted.end());
    return sorted[index];
}

juce::String MessageThreadStallMeter::describe() const
{
    return "message thread longest stall: " + juce::String (longestMs, 1) + " ms (ended "
           + juce::String (longestEndedMs / 1000.0, 2) + " s after the start), p99: " + juce::String (getP99Ms(), 1) + " ms";
}

bool MessageThreadStallMeter::isRequested()
{
    const auto* value = std::getenv (environmentVariable);
    return value != nullptr && *value != 0 && juce::String (value) != "0";
}
} // namespace velmora
