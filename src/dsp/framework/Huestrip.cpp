/*
 * Turns streamed multichannel audio into a growing list of waveform samples. Process hands the
 * caller's frames to blockSource and drains it block by block through blockBuffer; appendBlock
 * then runs each channel's pair of extractors, collects the results in scratch and appends them to
 * the container as one entry. Finish pushes the leftover frames down the same path, and TakeResult
 * moves the accumulated records out. The finished flag, set by either of them, stops further
 * input.
 */
#include "dsp/framework/Huestrip.h"

#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <climits>
#include <new>
#include <stdexcept>

namespace
{
AmplitudeExtractor* makeAmplitudeExtractor (AmplitudeMode mode)
{
    switch (mode)
    {
        case AmplitudeMode::AbsMax: return new AbsMaxAmplitudeExtractor();
        case AmplitudeMode::MinAndMax: return new MinAndMaxAmplitudeExtractor();
        case AmplitudeMode::RMS: return new RMSAmplitudeExtractor();
    }
    // Reached only for a value outside the enumerators, which the constructor has already refused
    // through isKnown.
    return nullptr;
}

ColorExtractor* makeColorExtractor (ColorMode mode, float sampleRateHz)
{
    switch (mode)
    {
        case ColorMode::Monochrome: return new MonochromeColorExtractor();
        case ColorMode::Multicolored: return new MulticoloredColorExtractor (sampleRateHz);
    }
    return nullptr;
}

// An enum variable can hold a value that none of its enumerators names, for example after a cast
// from int, so membership is tested explicitly.
bool isKnown (AmplitudeMode mode) noexcept
{
    return mode == AmplitudeMode::AbsMax || mode == AmplitudeMode::MinAndMax || mode == AmplitudeMode::RMS;
}

bool isKnown (ColorMode mode) noexcept
{
    return mode == ColorMode::Monochrome || mode == ColorMode::Multicolored;
}
} // namespace

// containerImpl is declared before container, so it is already built when container is constructed
// around it. Its own argument checks therefore run before the mode checks in the body.
Huestrip::Huestrip (float sampleRate, int iNumberOfChannels, int iNumberOfAudioSamplesPerWaveformSample,
                    ColorMode colorMode, AmplitudeMode amplitudeMode)
    : sampleRateHz (sampleRate),
      numChannels (iNumberOfChannels),
      containerImpl (new WaveformContainer::Impl (sampleRate, iNumberOfChannels,
                                                  iNumberOfAudioSamplesPerWaveformSample, amplitudeMode)),
      container (containerImpl)
{
    vmrfInitDispatch (-1);

    // A channel without both extractors could not be processed, so unknown modes are refused here.
    if (! isKnown (colorMode))
        throw std::invalid_argument ("Argument 'colorMode' was invalid. ");
    if (! isKnown (amplitudeMode))
        throw std::invalid_argument ("Argument 'amplitudeMode' was invalid. ");

    const auto channels = static_cast<std::size_t> (numChannels);
    const int blockLength = iNumberOfAudioSamplesPerWaveformSample;
    // The destructor does not run for an object whose constructor throws, so the raw extractor
    // pointers made so far have to be deleted in the handler below.
    try
    {
        // Starting from null lets the handler delete the whole array even if only some channels
        // were filled, as deleting null does nothing.
        extractors.assign (channels, nullptr);
        scratch.assign (channels, WaveformSample::Impl {});

        if (! blockSource.Init (numChannels, blockLength, 0, true))
            throw std::bad_alloc();

        if (blockBuffer.numChannels > 0)
            blockBuffer.Free();
        blockBuffer.Allocate (numChannels, blockLength);

        for (auto& extractor : extractors)
        {
            CScopedPtr<ColorExtractor> color (makeColorExtractor (colorMode, sampleRateHz));
            CScopedPtr<AmplitudeExtractor> amplitude (makeAmplitudeExtractor (amplitudeMode));
            extractor = new WaveformExtractor (amplitude.release(), color.release());
        }
    }
    catch (...)
    {
        for (auto* extractor : extractors)
            delete extractor;
        throw;
    }
}

Huestrip::~Huestrip()
{
    for (auto* extractor : extractors)
        delete extractor;
}

int Huestrip::Process (float** channels, int numFrames)
{
    // Tested before the arguments, so a finished extractor reports kAlreadyFinished even for a
    // null array.
    if (finished)
        return kAlreadyFinished;
    if (channels == nullptr || numFrames < 0)
        return kInvalidArguments;

    // The previous call stored its remainder, so the rings always have room and this cannot refuse.
    if (! blockSource.SetInput (channels, numFrames))
        return kInvalidArguments;

    const int blockLength = containerImpl->getSamplesPerWaveformSample();
    // With blocks of 512, 100 frames held and 1000 new ones, this appends two waveform samples and
    // leaves 76 frames over.
    while (blockSource.GetBlock (blockBuffer.channels, blockLength))
        appendBlock (blockBuffer.channels, blockLength);

    blockSource.StoreInput();
    return kSuccess;
}

int Huestrip::Finish()
{
    if (finished)
        return kAlreadyFinished;

    // Fewer than one block is held, so the block buffer has room for it.
    const int held = blockSource.GetNumFramesAvailable();
    if (held > 0)
    {
        blockBuffer.Clear();
        const int taken = blockSource.GetRemaining (blockBuffer.channels);
        // Passing the count taken, not the block length, keeps the cleared tail of the buffer out
        // of the last sample's measurement.
        if (taken > 0)
            appendBlock (blockBuffer.channels, taken);
    }

    finished = true;
    return kSuccess;
}

const WaveformContainer* Huestrip::GetResult() const
{
    return &container;
}

void Huestrip::ReserveForFrames (long long numFrames)
{
    const long long blockLength = containerImpl->getSamplesPerWaveformSample();
    // The extra one covers a partial last block: 1000 frames at 512 per block reserve 1 + 1 = 2.
    // The clamp keeps the narrowing to int in range.
    if (numFrames > 0)
        containerImpl->reserve (static_cast<int> (std::min<long long> (numFrames / blockLength + 1, INT_MAX)));
}

// Does not flush held frames, so call Finish first if the last partial block should be part of the
// result.
std::unique_ptr<WaveformContainer> Huestrip::TakeResult()
{
    auto taken = std::make_unique<WaveformContainer::Impl> (containerImpl->getSampleRate(), containerImpl->getNumChannels(),
                                                            containerImpl->getSamplesPerWaveformSample(), containerImpl->getAmplitudeMode());
    taken->swapRecords (*containerImpl);
    finished = true;
    return std::make_unique<WaveformContainer> (taken.release());
}

// Every channel has its own extractors, so filter state carried between blocks never mixes
// channels; blocks must arrive in stream order.
void Huestrip::appendBlock (float* const* blockChannels, int numFrames)
{
    for (std::size_t c = 0; c < extractors.size(); ++c)
    {
        const Vector<float>::Section block (blockChannels[c], numFrames);
        WaveformExtractor& extractor = *extractors[c];
        scratch[c].amplitude = extractor.amplitudeExtractor->extract (block);
        scratch[c].color = extractor.colorExtractor->extract (block);
    }
    containerImpl->append (scratch);
}
