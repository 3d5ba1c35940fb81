#include "dsp/framework/WaveformContainer.h"

#include "dsp/framework/WaveformIterator.h"

#include <cstdint>
#include <stdexcept>

WaveformContainer::Impl::Impl (float sampleRate, int channelCount, int samplesPerSample, AmplitudeMode mode)
    : sampleRateHz (sampleRate),
      numChannels (channelCount),
      samplesPerWaveformSample (samplesPerSample),
      amplitudeMode (mode)
{
    // Written as negations so that a NaN sample rate is refused too.
    if (! (sampleRate > 0.0f))
        throw std::invalid_argument ("Sample rate must be greater than 0.");
    if (channelCount <= 0)
        throw std::invalid_argument ("Number of channels must be greater than 0.");
    if (samplesPerSample <= 0)
        throw std::invalid_argument ("Number of source samples per waveform sample must be greater than 0.");
}

bool WaveformContainer::Impl::append (const std::vector<WaveformSample::Impl>& newRecords)
{
    if (newRecords.size() != static_cast<std::size_t> (numChannels))
        return false;
    records.insert (records.end(), newRecords.begin(), newRecords.end());
    return true;
}

float WaveformContainer::Impl::getDuration() const noexcept
{
    const auto sourceSamples = static_cast<std::uint64_t> (getNumWaveformSamples())
                               * static_cast<std::uint64_t> (samplesPerWaveformSample);
    return static_cast<float> (sourceSamples) / sampleRateHz;
}

const WaveformSample::Impl* WaveformContainer::Impl::getSample (int index, int channel) const noexcept
{
    return records.data() + static_cast<std::size_t> (index) * static_cast<std::size_t> (numChannels)
           + static_cast<std::size_t> (channel);
}

void WaveformContainer::Impl::reserve (int numWaveformSamples)
{
    if (numWaveformSamples > 0)
        records.reserve (static_cast<std::size_t> (numWaveformSamples) * static_cast<std::size_t> (numChannels));
}

int WaveformContainer::Impl::getNumWaveformSamples() const noexcept
{
    return static_cast<int> (records.size() / static_cast<std::size_t> (numChannels));
}

WaveformContainer::WaveformContainer (Impl* adopted) noexcept : impl (adopted) {}

WaveformContainer::WaveformContainer (const WaveformContainer& other) : impl (std::make_unique<Impl> (*other.impl)) {}

WaveformContainer& WaveformContainer::operator= (const WaveformContainer& other)
{
    if (this != &other)
        impl = std::make_unique<Impl> (*other.impl);
    return *this;
}

WaveformContainer::~WaveformContainer() = default;

int WaveformContainer::getSamplesPerWaveformSample() const noexcept
{
    return impl->getSamplesPerWaveformSample();
}

float WaveformContainer::getSecondsPerWaveformSample() const noexcept
{
    return static_cast<float> (impl->getSamplesPerWaveformSample()) / impl->getSampleRate();
}

float WaveformContainer::getSampleRate() const noexcept
{
    return impl->getSampleRate();
}

int WaveformContainer::getNumChannels() const noexcept
{
    return impl->getNumChannels();
}

int WaveformContainer::getNumWaveformSamples() const noexcept
{
    return impl->getNumWaveformSamples();
}

float WaveformContainer::getDuration() const noexcept
{
    return impl->getDuration();
}

WaveformIterator WaveformContainer::createIterator (float startTimeInSeconds, float stepTimeInSeconds) const
{
    const float secondsPerWaveformSample = getSecondsPerWaveformSample();
    auto state = std::make_unique<WaveformIterator::Impl>();
    state->container = impl.get();
    // Divisions, not multiplications by the sample rate: positions must match those of the drawing code.
    state->position = startTimeInSeconds / secondsPerWaveformSample;
    state->step = stepTimeInSeconds / secondsPerWaveformSample;
    const auto channels = static_cast<std::size_t> (impl->getNumChannels());
    state->results.resize (channels);
    state->ranges.resize (channels);
    state->colors.resize (channels);
    return WaveformIterator (std::move (state));
}
