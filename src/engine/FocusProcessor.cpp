/*
 * Feeds channels 0 and 1 through a stereo separation, in place and in chunks no longer than the
 * prepared block size, then copies its per-bin analysis out for a display. Preparation must come
 * first: it fixes the chunk size, yields the latency and sizes the dry delay and the display
 * points to match. A separated block sends the current parameters to the separation before its
 * audio. With a latency switch set, the switch's schedule supplies a gain for each frame, and dry
 * and separated sound are mixed by it. The mixing and bypass paths share one scratch buffer, and a
 * lock guards the display points.
 */
#include "engine/FocusProcessor.h"

#include "engine/LatencySwitch.h"

#include "dsp/framework/Delay.h"
#include "dsp/framework/MultiMonoAlgorithmWrapper.h"
#include "dsp/framework/PushWrapper.h"
#include "dsp/framework/SpatialDemixAlgorithm.h"
#include "dsp/framework/SpatialDemixIf.h"
#include "dsp/framework/SurroundChannelLayout.h"
#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <array>
#include <typeinfo>

namespace velmora::Lirado
{
namespace
{
// The separation's vector operations are ready before the first block arrives.
[[maybe_unused]] const bool dispatchFilled = (vmrfInitDispatch (-1), true);

using Block = MultiChannel<Vector<float>>;
using PointInfos = std::vector<SpatialDemixIf::FrequencyAzimuthPointInfo>;

// Names built once: a longer name built per call would allocate on the audio thread.
const std::string pointInfosName = "frequencyAndAzimuthPointInfos";
const std::string selectionName = "selection";
const std::string invertedName = "selectionShouldBeInverted";
const std::string attenuationName = "attenuationInDb";
const std::string transitionName = "transitionLength";
} // namespace

/** Everything the separation needs, in construction order. */
class FocusProcessor::SeparationSettings
{
public:
    SeparationSettings()
    {
        // The separation is a member, so the wrapper must not delete it; the two delays are
        // created here for the wrapper, one per stereo channel.
        pushWrapper.setAlgorithm (&separation, false);
        bypassDelays.setAlgorithms ({ new Delay (""), new Delay ("") }, true);
    }

    ~SeparationSettings()
    {
        // Detaches the separation while both objects still exist. Members are destroyed in reverse
        // order, so pushWrapper goes before separation.
        pushWrapper.setAlgorithm (nullptr, false);
    }

    void prepareSeparation (double rate, int blockSize)
    {
        auto parameters = separation.getDefaultParameters (static_cast<float> (rate));
        parameters.set ("fixedOrMaxInputAndOutputBlockSize", blockSize);
        // Blocks shorter than the prepared size are taken too (the host may pass one); the latency is the
        // same for every block length.
        parameters.set ("expectFixedBlockSize", false);
        // The two process parameters follow each preparation, so a separation prepared again
        // starts with the same attenuation and transition.
        pushWrapper.prepare (parameters, true);
        (void) pushWrapper.setProcessParameter (attenuationName, any (20.0f));
        (void) pushWrapper.setProcessParameter (transitionName, any (0.5f));
    }

    SpatialDemixAlgorithm separation;
    PushWrapper pushWrapper { "" };
    // View of the samples being processed: input and output of the separation, but only the input
    // of the bypass delays.
    Block io;
    MultiMonoAlgorithmWrapper<Vector<float>, Vector<float>> bypassDelays { "" };
    // Scratch for one chunk of up to maximumBlockSize frames. It takes the delayed signal in the
    // bypass path and the undelayed copy for the crossfade in the switched path.
    juce::AudioBuffer<float> bypassStorage;
    std::array<float*, 2> bypassChannels {};
    Block bypassOutput;
    double sampleRate = 0.0;
    int maximumBlockSize = 0;
    bool selectsEverything = false; // audio thread: the display marks every bin as selected
    bool separationFed = false;     // audio thread: the separation took the previous block
    int warmUpFrames = 0;
    juce::CriticalSection displayLock;
    // Sized in prepareToPlay to one point per bin; the audio thread overwrites elements but does
    // not resize it.
    std::vector<FocusPoint> displayPoints;
};

FocusProcessor::FocusProcessor()
{
    auto low = std::make_unique<juce::AudioParameterFloat> ("FreqLow", "FrequenceRangeLow",
                                                            juce::NormalisableRange<float> (0.0f, 20000.0f), 0.0f);
    auto high = std::make_unique<juce::AudioParameterFloat> ("FreqHigh", "FrequenceRangeHigh",
                                                             juce::NormalisableRange<float> (0.0f, 20000.0f), 20000.0f);
    auto left = std::make_unique<juce::AudioParameterFloat> ("AzimuthLeft", "AzimuthRangeLeft",
                                                             juce::NormalisableRange<float> (-1.0f, 1.0f), -1.0f);
    auto right = std::make_unique<juce::AudioParameterFloat> ("AzimuthRight", "AzimuthRangeRight",
                                                              juce::NormalisableRange<float> (-1.0f, 1.0f), 1.0f);
    auto inverted = std::make_unique<juce::AudioParameterBool> ("Invert", "InvertSelection", false);
    // The plain pointers are taken before release() hands each parameter to the processor, which
    // owns and deletes it from then on.
    freqLow = low.get();
    freqHigh = high.get();
    azimuthLeft = left.get();
    azimuthRight = right.get();
    invert = inverted.get();
    addParameter (low.release());
    addParameter (high.release());
    addParameter (left.release());
    addParameter (right.release());
    addParameter (inverted.release());
    settings = std::make_unique<SeparationSettings>();
}

// Defined here because the unique_ptr needs the complete SeparationSettings type to delete it.
FocusProcessor::~FocusProcessor() = default;

const juce::String FocusProcessor::getName() const { return "Focus"; }

const juce::CriticalSection& FocusProcessor::getDisplayLock() const noexcept { return settings->displayLock; }

bool FocusProcessor::isSeparationPrepared() const noexcept { return settings->pushWrapper.isPrepared(); }

void FocusProcessor::prepareSeparation (double sampleRate, int maximumBlockSize)
{
    settings->prepareSeparation (sampleRate, maximumBlockSize);
}

// The order matters: the separation is prepared first because only then is its latency known, and
// the bypass delays are prepared with that value so both paths stay aligned.
void FocusProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    auto& s = *settings;
    // At least 1, because the processing loops advance by this size and would not end with 0.
    maximumBlockSize = std::max (1, maximumBlockSize);
    s.sampleRate = sampleRate;
    s.maximumBlockSize = maximumBlockSize;

    s.bypassDelays.unprepare();
    s.pushWrapper.unprepare();
    s.prepareSeparation (sampleRate, maximumBlockSize);

    const int latency = s.pushWrapper.getLatency();
    separationLatency = latency;
    s.warmUpFrames = latency + SpatialDemixAlgorithm::getFftLengthFor (static_cast<float> (sampleRate));
    // A newly prepared separation holds none of the song, so the next switch to it has to go
    // through the full warm-up.
    s.separationFed = false;
    audibleLatency = latencySwitch != nullptr ? 0 : latency;
    setLatencySamples (latencySwitch != nullptr ? 0 : latency);

    Parameters delayParameters;
    delayParameters.set ("delayInSamples", latency);
    delayParameters.set ("channelLayout", ReferenceWrapper<const MultiChannelLayout> (SurroundChannelLayout::Stereo));
    s.bypassDelays.prepare (delayParameters, true);

    s.bypassStorage.setSize (2, maximumBlockSize);
    s.bypassStorage.clear();
    // Fetched after setSize, which may move the storage and leave earlier pointers dangling.
    s.bypassChannels = { s.bypassStorage.getWritePointer (0), s.bypassStorage.getWritePointer (1) };

    // Both views get their channel objects now, so attaching a block later does not allocate.
    s.io.attach (SurroundChannelLayout::Stereo, maximumBlockSize, s.bypassChannels.data(), false);
    s.bypassOutput.attach (SurroundChannelLayout::Stereo, maximumBlockSize, s.bypassChannels.data(), false);

    // Waiting for the lock is acceptable here, as preparation does not run during processing; a
    // reader may be copying the points at this moment.
    const juce::ScopedLock lock (s.displayLock);
    // A real spectrum has half the FFT length plus one bins: a length of 4096 would give 2049
    // points. separate() publishes only when its count matches this size.
    s.displayPoints.assign (static_cast<std::size_t> (SpatialDemixAlgorithm::getFftLengthFor (static_cast<float> (sampleRate)) / 2 + 1),
                            FocusPoint {});
}

// The latency can be read only from a prepared separation, so an unprepared one is prepared for
// the query and released again at the end. One already prepared is left alone and the arguments do
// not change its block size.
void FocusProcessor::updateLatency (double sampleRate, int maximumBlockSize)
{
    auto& s = *settings;

    const bool wasPrepared = s.pushWrapper.isPrepared();

    if (! wasPrepared)
        s.prepareSeparation (sampleRate, std::max (1, maximumBlockSize));

    separationLatency = s.pushWrapper.getLatency();
    s.warmUpFrames = separationLatency + SpatialDemixAlgorithm::getFftLengthFor (static_cast<float> (sampleRate));
    setLatencySamples (latencySwitch != nullptr ? 0 : separationLatency.load());

    if (! wasPrepared)
        s.pushWrapper.unprepare();
}

void FocusProcessor::setLatencySwitch (LatencySwitch* newSwitch) noexcept
{
    latencySwitch = newSwitch;
    // Reported again at once, so the value changes with the mode without another preparation.
    setLatencySamples (latencySwitch != nullptr ? 0 : separationLatency.load());
}

void FocusProcessor::setActive (bool shouldBeActive) noexcept { active = shouldBeActive; }

bool FocusProcessor::isActive() const noexcept { return active.load(); }

int FocusProcessor::getSeparationLatencySamples() const noexcept { return separationLatency.load(); }

int FocusProcessor::getAudibleLatencySamples() const noexcept { return audibleLatency.load(); }

int FocusProcessor::getWarmUpFrames() const noexcept { return settings->warmUpFrames; }

void FocusProcessor::releaseResources()
{
    settings->bypassDelays.unprepare();
    settings->pushWrapper.unprepare();
}

// Hands the current parameters to the separation; called once per block, before the audio, so a
// selection holds for the whole block.
void FocusProcessor::updateSelection()
{
    auto& s = *settings;
    const auto nyquist = static_cast<float> (s.sampleRate * 0.5);

    // The upper edge is clamped to half the sample rate: at 32000 Hz the default 20000 becomes
    // 16000. The test for an empty band below compares the edges after this clamp.
    SpatialDemixIf::FrequencyAzimuthRectangle selection {
        { freqLow->get(), std::min (nyquist, freqHigh->get()) },
        { azimuthLeft->get(), azimuthRight->get() }
    };
    bool inverted = invert->get();

    // An empty band selects everything and attenuates nothing. The separation's band is half-open and
    // removes what lies outside it, so the bin at half the sample rate cannot be selected: an inverted empty
    // band passes every bin unchanged instead.
    s.selectsEverything = selection.m_FrequencyRange.start == selection.m_FrequencyRange.end;

    if (s.selectsEverything)
    {
        selection = { { 0.0f, 0.0f }, { -1.0f, 1.0f } };
        inverted = true;
    }

    (void) s.pushWrapper.setProcessParameter (selectionName, any (selection));
    (void) s.pushWrapper.setProcessParameter (invertedName, any (inverted));
}

// Splits longer input into chunks: 1200 frames with a prepared size of 512 run as 512, 512 and
// 176. The analysis is read after the loop, so the display gets the state after the last chunk.
void FocusProcessor::separate (juce::AudioBuffer<float>& buffer, int numFrames)
{
    auto& s = *settings;

    for (int start = 0; start < numFrames;)
    {
        const int length = std::min (s.maximumBlockSize, numFrames - start);
        std::array<float*, 2> channels { buffer.getWritePointer (0, start), buffer.getWritePointer (1, start) };
        s.io.attach (SurroundChannelLayout::Stereo, length, channels.data(), false);
        s.pushWrapper.process (s.io, s.io);
        start += length;
    }

    if (! s.pushWrapper.checkAuxOutputRecursive (pointInfosName, typeid (const PointInfos*)).isValid())
        return;

    const auto* points = any_cast<const PointInfos*> (s.pushWrapper.computeAuxOutputRecursive (pointInfosName));
    // Only tries the lock, so the audio thread does not wait for a display that is copying; the
    // previous points then stay until a later call.
    const juce::ScopedTryLock lock (s.displayLock);

    if (points == nullptr || ! lock.isLocked() || points->size() != s.displayPoints.size())
        return;

    for (std::size_t i = 0; i < points->size(); ++i)
    {
        const auto& info = (*points)[i];
        // With everything selected the separation works on an inverted empty band, so its own flag
        // does not describe what is heard and is overridden here.
        s.displayPoints[i] = { MusicTheory::Frequency (static_cast<double> (info.m_Frequency)), info.m_Azimuth,
                               info.m_Amplitude, info.m_IsSelected || s.selectsEverything };
    }
}

void FocusProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) noexcept
{
    auto& s = *settings;

    if (latencySwitch != nullptr)
    {
        processSwitched (buffer);
        return;
    }

    // Without a usable separation this path gives silence, whereas the switched path lets the song
    // through.
    if (buffer.getNumChannels() < 2 || ! s.pushWrapper.isPrepared())
    {
        buffer.clear();
        return;
    }

    // The function is noexcept, so an exception leaving it would end the program; a failed block
    // becomes silence instead.
    try
    {
        updateSelection();
        separate (buffer, buffer.getNumSamples());
    }
    catch (...)
    {
        buffer.clear();
    }
}

// Works in three steps: request a switch if the wanted state differs from the schedule's, separate
// and mix if the separation is needed, then publish the latency now heard.
void FocusProcessor::processSwitched (juce::AudioBuffer<float>& buffer) noexcept
{
    auto& s = *settings;
    auto& schedule = *latencySwitch;
    const int numFrames = buffer.getNumSamples();

    // Unprepared, the song passes undelayed: the other chains are only delayed once the switch says so.
    if (buffer.getNumChannels() < 2 || ! s.pushWrapper.isPrepared() || numFrames <= 0)
        return;

    const auto first = schedule.getBlockStart();
    // Read once, so a change from another thread during the block cannot split its decisions.
    const bool wanted = active.load();

    try
    {
        // A switch takes effect from the next block on: the other chains' nodes may have processed this one.
        if (wanted != schedule.isHeadingForDelayed())
        {
            if (! wanted)
                (void) schedule.switchTo (false, first + numFrames);
            else if (s.separationFed)
                (void) schedule.switchTo (true, first + numFrames); // its history is that of the song heard
            else
            {
                // Spectra of an earlier run must not reach the output: wait until the separation's buffers
                // hold this song only. (Its reset would prepare parts of it again, which allocates.)
                (void) schedule.switchTo (true, first + s.warmUpFrames);
            }
        }

        // Inclusive: a block of 512 frames starting at 1000 ends at 1511.
        const auto last = first + numFrames - 1;
        const float firstGain = schedule.getDelayedGain (first);
        const float lastGain = schedule.getDelayedGain (last);
        // Feeding starts as soon as the schedule heads for the delayed song, while the gain is
        // still 0, which fills the buffers during the warm-up. On the way back it continues until
        // the gain is 0 at both ends of the block.
        const bool feed = schedule.isHeadingForDelayed() || firstGain > 0.0f || lastGain > 0.0f;
        // Stored after the switch decision above, which must see whether the previous block was
        // fed.
        s.separationFed = feed;

        if (feed)
        {
            // The undelayed song of the block, kept for the crossfade.
            const bool mixes = ! (firstGain == 1.0f && lastGain == 1.0f);

            updateSelection();

            for (int start = 0; start < numFrames; start += s.maximumBlockSize)
            {
                const int length = std::min (s.maximumBlockSize, numFrames - start);

                // Copied before separate() overwrites the same samples in place.
                if (mixes)
                    for (int channel = 0; channel < 2; ++channel)
                        juce::FloatVectorOperations::copy (s.bypassStorage.getWritePointer (channel),
                                                           buffer.getReadPointer (channel, start), length);

                // Refers to the block's own memory from start on, so the separated samples land
                // directly in the output.
                juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), 2, start, length);
                separate (part, length);

                if (! mixes)
                    continue;

                for (int i = 0; i < length; ++i)
                {
                    const float gain = schedule.getDelayedGain (first + start + i);

                    for (int channel = 0; channel < 2; ++channel)
                    {
                        const float dry = s.bypassStorage.getSample (channel, i);
                        auto* out = part.getWritePointer (channel);
                        // Linear mix: with dry 0.2, separated 0.6 and gain 0.25 the result is 0.3.
                        // Gain 0 gives the dry song.
                        out[i] = dry + gain * (out[i] - dry);
                    }
                }
            }
        }

        // Judged by the block's last frame, so the reported value changes at most once per block.
        const int latency = lastGain >= 0.5f ? separationLatency.load() : 0;

        // exchange() returns the old value, so the callback runs only on a real change.
        if (audibleLatency.exchange (latency) != latency && onAudibleLatencyChanged)
            onAudibleLatencyChanged (latency);
    }
    catch (...)
    {
        buffer.clear();
    }
}

void FocusProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) noexcept
{
    auto& s = *settings;
    const int numFrames = buffer.getNumSamples();

    if (buffer.getNumChannels() < 2 || ! s.bypassDelays.isPrepared())
        return;

    try
    {
        for (int start = 0; start < numFrames;)
        {
            const int length = std::min (s.maximumBlockSize, numFrames - start);
            std::array<float*, 2> channels { buffer.getWritePointer (0, start), buffer.getWritePointer (1, start) };
            s.io.attach (SurroundChannelLayout::Stereo, length, channels.data(), false);
            // Attached again for each chunk because the last may be shorter. The delays write to
            // the scratch storage, and the result is then copied back over the input.
            s.bypassOutput.attach (SurroundChannelLayout::Stereo, length, s.bypassChannels.data(), false);
            s.bypassDelays.process (s.io, s.bypassOutput);

            for (int channel = 0; channel < 2; ++channel)
                juce::FloatVectorOperations::copy (channels[static_cast<std::size_t> (channel)],
                                                   s.bypassStorage.getReadPointer (channel), length);
            start += length;
        }
    }
    catch (...)
    {
        buffer.clear();
    }
}

bool FocusProcessor::copyFocusData (std::vector<FocusPoint>& points)
{
    auto& s = *settings;
    const juce::ScopedTryLock lock (s.displayLock);

    if (! lock.isLocked())
        return false;

    // A matching size is copied into the existing elements; otherwise, as with an empty vector on
    // a first call, the caller's vector takes the new size.
    if (points.size() == s.displayPoints.size())
        std::copy (s.displayPoints.begin(), s.displayPoints.end(), points.begin());
    else
        points = s.displayPoints;

    return true;
}
} // namespace velmora::Lirado
