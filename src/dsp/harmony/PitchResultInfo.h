#pragma once

#include "dsp/framework/TimeSeries.h"

#include <memory>
#include <vector>

/** The frequency axis of a pitch or bass feature series: the centre frequency in Hz of each value of a
    frame. Owned by its series; copies copy the values. */
class PitchResultInfo final : public CTimeSeries<float>::TimeSeriesInfo
{
public:
    /** The axis `frequenciesHz`. Allocates. */
    explicit PitchResultInfo (std::vector<float> frequenciesHz) : frequencies (std::move (frequenciesHz)) {}

    [[nodiscard]] std::unique_ptr<CTimeSeries<float>::TimeSeriesInfo> Clone() const override
    {
        return std::make_unique<PitchResultInfo> (frequencies);
    }

    /** One centre frequency (Hz) per value of a frame. */
    [[nodiscard]] const std::vector<float>& getFrequencies() const noexcept { return frequencies; }

private:
    std::vector<float> frequencies;
};
