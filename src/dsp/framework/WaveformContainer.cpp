/*
 * Stores a song's waveform summary as packed low/high floats plus colours, and creates iterators
 * over it. Records arrive through append, one per channel at a time, and numRecords counts them,
 * so the number of waveform samples follows by dividing by the channel count. The colour vector
 * stays empty while one shared colour is enough; append switches to one colour per record at the
 * first difference, and getSample reads whichever form is in use. The outer class forwards to the
 * Impl it owns.
 */
#include "dsp/framework/WaveformContainer.h"

#include "dsp/framework/WaveformIterator.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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
    // The layout needs whole groups: recordIndex and getNumWaveformSamples rely on numRecords
    // being a multiple of the channel count.
    if (newRecords.size() != static_cast<std::size_t> (numChannels))
        return false;
    // Compares bits, so identical NaNs count as the same colour, while 0.0 and -0.0 count as
    // different.
    const auto sameColor = [] (const RGBColor& a, const RGBColor& b)
    { return std::memcmp (&a, &b, sizeof (RGBColor)) == 0; };

    // Grown geometrically: a summary made without room reserved up front (the reopened song's) would
    // otherwise be moved whole at every record, which is quadratic in the song's length.
    if (const auto needed = ranges.size() + 2 * newRecords.size(); needed > ranges.capacity())
        ranges.reserve (std::max (needed, 2 * ranges.capacity()));
    for (const auto& record : newRecords)
    {
        // The first record of an empty summary sets the shared colour and therefore always matches
        // it below.
        if (numRecords == 0 && colors.empty())
            uniformColor = record.color;

        if (! colors.empty())
            colors.push_back (record.color);
        else if (! sameColor (record.color, uniformColor))
        {
            // The first record of another colour: from here on every record keeps its own.
            colors.reserve (ranges.capacity() / 2);
            // Fills in the earlier records: with 5 stored, entries 0 to 4 get the shared colour
            // and the new one becomes entry 5, in line with its range.
            colors.assign (numRecords, uniformColor);
            colors.push_back (record.color);
        }

        ranges.push_back (record.amplitude.getLow());
        ranges.push_back (record.amplitude.getHigh());
        ++numRecords;
    }
    return true;
}

void WaveformContainer::Impl::swapRecords (Impl& other) noexcept
{
    // Both sides need the same channel count, since each goes on indexing the records with its
    // own.
    ranges.swap (other.ranges);
    colors.swap (other.colors);
    std::swap (uniformColor, other.uniformColor);
    std::swap (numRecords, other.numRecords);
}

float WaveformContainer::Impl::getDuration() const noexcept
{
    // Multiplied in 64 bits because the product can exceed an int: 10,000,000 waveform samples of
    // 256 source samples make 2,560,000,000.
    const auto sourceSamples = static_cast<std::uint64_t> (getNumWaveformSamples())
                               * static_cast<std::uint64_t> (samplesPerWaveformSample);
    return static_cast<float> (sourceSamples) / sampleRateHz;
}

WaveformSample::Impl WaveformContainer::Impl::getSample (int index, int channel) const noexcept
{
    // With 2 channels, sample 3 of channel 1 is record 3 * 2 + 1 = 7, whose range sits at floats
    // 14 and 15.
    const auto position = recordIndex (index, channel);
    WaveformSample::Impl record;
    record.amplitude = Range<float> (ranges[2 * position], ranges[2 * position + 1]);
    record.color = colors.empty() ? uniformColor : colors[position];
    return record;
}

void WaveformContainer::Impl::reserve (int numWaveformSamples)
{
    // A negative count would become a huge size_t. Colours get no room here; append reserves it
    // from this capacity once a second colour appears.
    if (numWaveformSamples > 0)
        ranges.reserve (2 * static_cast<std::size_t> (numWaveformSamples) * static_cast<std::size_t> (numChannels));
}

int WaveformContainer::Impl::getNumWaveformSamples() const noexcept
{
    return static_cast<int> (numRecords / static_cast<std::size_t> (numChannels));
}

WaveformContainer::WaveformContainer (Impl* adopted) noexcept : impl (adopted) {}

WaveformContainer::WaveformContainer (const WaveformContainer& other) : impl (std::make_unique<Impl> (*other.impl)) {}

WaveformContainer& WaveformContainer::operator= (const WaveformContainer& other)
{
    // The copy is complete before the old Impl is released, so a throwing copy changes nothing.
    // Iterators created earlier point to the old Impl and must not be used afterwards.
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
    // Times become fractional waveform-sample units: 480 source samples at 48000 Hz last 0.01 s,
    // so a step of 0.02 s is about 2.
    const float secondsPerWaveformSample = getSecondsPerWaveformSample();
    auto state = std::make_unique<WaveformIterator::Impl>();
    state->container = impl.get();
    // Divisions, not multiplications by the sample rate: positions must match those of the drawing code.
    state->position = startTimeInSeconds / secondsPerWaveformSample;
    state->step = stepTimeInSeconds / secondsPerWaveformSample;
    const auto channels = static_cast<std::size_t> (impl->getNumChannels());
    // Sized here, one entry per channel, so that next can write by index without allocating.
    state->results.resize (channels);
    state->ranges.resize (channels);
    state->colors.resize (channels);
    return WaveformIterator (std::move (state));
}
