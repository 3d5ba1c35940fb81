/*
 * Samples are kept in one ring per channel, and a single readPosition and writePosition serve all
 * channels, so every channel advances by the same amount. A put or get first checks channel count
 * and room, then copies in at most two pieces around the ring's end, and moves its position last.
 * The ring has one slot more than the buffer length, so equal positions mean empty. Until
 * initialise has run, ringLength is 0 and the position arithmetic must not be reached.
 */
#include "dsp/framework/BlockBuffer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace velmora
{
namespace
{
void copySamples (float* destination, const float* source, int numSamples) noexcept
{
    // The second piece of a split copy is often empty; the test also keeps a negative count from
    // turning into a huge size_t.
    if (numSamples > 0)
        std::memcpy (destination, source, static_cast<std::size_t> (numSamples) * sizeof (float));
}
} // namespace

void BlockBuffer::checkLatency (int initialLatency, int bufferLength) const
{
    // Requiring less than bufferLength keeps at least one sample of free space after the zeros are
    // placed.
    if (initialLatency < 0 || initialLatency >= bufferLength)
        throw std::runtime_error ("initialLatency must be equal or greater than 0 and less than bufferLength");
}

void BlockBuffer::initialise (int bufferLength, int numChannels, int initialLatency)
{
    if (numChannels <= 0)
        throw std::runtime_error ("numChannels must be greater than 0");
    if (bufferLength <= 0)
        throw std::runtime_error ("bufferLength must be greater than 0");
    // Checked before the ring changes, so a refused call leaves no positions that point past a resized ring.
    checkLatency (initialLatency, bufferLength);

    const int newRingLength = bufferLength + 1;
    data.allocate (MultiChannelLayout::getDefault (numChannels), NumElementsSpecification (newRingLength));
    // Set only once allocate has returned, so ringLength keeps its old value if the allocation
    // throws.
    ringLength = newRingLength;
    startWithZeros (initialLatency);
}

void BlockBuffer::reset (int initialLatency)
{
    if (ringLength == 0)
        throw std::runtime_error ("instance is not initialized");
    // ringLength includes the spare slot, so one is subtracted to get back the bufferLength given
    // to initialise.
    checkLatency (initialLatency, ringLength - 1);
    startWithZeros (initialLatency);
}

void BlockBuffer::release() noexcept
{
    ringLength = 0;
    readPosition = 0;
    writePosition = 0;
    data.allocate (MultiChannelLayout::emptyLayout, NumElementsSpecification (0));
}

// The zeros go into slots 0 to initialLatency - 1 and cannot wrap, because both callers have
// checked the latency against the length. Older samples beyond them stay in storage but are
// unreachable until overwritten.
void BlockBuffer::startWithZeros (int initialLatency) noexcept
{
    readPosition = 0;
    writePosition = initialLatency;
    for (int i = 0; i < data.getNumChannels(); ++i)
        std::fill (data.getChannel (i).data, data.getChannel (i).data + initialLatency, 0.0f);
}

int BlockBuffer::getNumAvailable() const noexcept
{
    // The difference is negative once the writer has wrapped and the reader has not: with
    // ringLength 5, readPosition 4 and writePosition 1 it is -3, and adding 5 gives the 2 samples
    // in slots 4 and 0.
    const int difference = writePosition - readPosition;
    return difference < 0 ? difference + ringLength : difference;
}

int BlockBuffer::getNumFree() const noexcept
{
    return ringLength > 0 ? ringLength - 1 - getNumAvailable() : 0;
}

// Leaves writePosition alone, so that each channel starts at the same slot; the caller moves it
// once after the last channel. The caller must also have made sure that numSamples fits.
void BlockBuffer::write (int channel, const float* source, int numSamples) noexcept
{
    float* storage = data.getChannel (channel).data;
    // With ringLength 5 and writePosition 3, four samples split into two for slots 3 and 4 and two
    // for slots 0 and 1.
    const int first = std::min (numSamples, ringLength - writePosition);
    copySamples (storage + writePosition, source, first);
    copySamples (storage, source + first, numSamples - first);
}

void BlockBuffer::read (int channel, float* destination, int numSamples) const noexcept
{
    const float* storage = data.getChannel (channel).data;
    const int first = std::min (numSamples, ringLength - readPosition);
    copySamples (destination, storage + readPosition, first);
    copySamples (destination + first, storage, numSamples - first);
}

void BlockBuffer::putBlock (const MultiChannel<Vector<float>>& block)
{
    if (block.getNumChannels() != getNumChannels())
        throw std::runtime_error ("Block has incorrect number of channels.");
    const int numSamples = block.getSectionLength();
    if (numSamples > getNumFree())
        throw std::runtime_error ("Block is too big to copy it to the buffer.");
    // Also keeps an empty block on an uninitialised buffer away from the modulo by a ringLength of
    // 0.
    if (numSamples < 1)
        return;

    for (int i = 0; i < getNumChannels(); ++i)
        write (i, block.getChannel (i).data + block.getSectionStart(), numSamples);
    writePosition = (writePosition + numSamples) % ringLength;
}

void BlockBuffer::getBlock (MultiChannel<Vector<float>>& block)
{
    if (block.getNumChannels() != getNumChannels())
        throw std::runtime_error ("Block has incorrect number of channels.");
    const int numSamples = block.getSectionLength();
    if (numSamples > getNumAvailable())
        throw std::runtime_error ("Not enough samples to fill the block.");
    if (numSamples < 1)
        return;

    for (int i = 0; i < getNumChannels(); ++i)
        read (i, block.getChannel (i).data + block.getSectionStart(), numSamples);
    readPosition = (readPosition + numSamples) % ringLength;
}

void BlockBuffer::putAndGetBlocks (const Vector<float>& input, Vector<float>& output)
{
    if (getNumChannels() != 1)
        throw std::runtime_error (
            "Instance was initialized with more than one channel. You need to provide multi-channel data.");

    const int numIn = input.size;
    const int numOut = output.size;
    const int available = getNumAvailable();
    // Only the net change has to fit: 8 in and 8 out passes whatever the buffer holds.
    if (getNumFree() < numIn - numOut || available < numOut - numIn)
        throw std::runtime_error ("Cannot put and get given blocks.");
    if (numIn <= 0 && numOut <= 0)
        return;

    int numDirect = 0;
    if (available >= numOut)
    {
        // Reading comes first because the write may reuse the slots that were just read.
        read (0, output.data, numOut);
        write (0, input.data, numIn);
    }
    else
    {
        // The stored samples are older, so they fill the start of the output and the input
        // supplies the rest. With 3 stored and 8 in and out, numDirect is 5 and the last 3 input
        // samples go into the ring.
        numDirect = numOut - available;
        read (0, output.data, available);
        copySamples (output.data + available, input.data, numDirect);
        write (0, input.data + numDirect, numIn - numDirect);
    }

    // Direct samples never entered the ring, so both positions leave them out.
    writePosition = (writePosition + ringLength + numIn - numDirect) % ringLength;
    readPosition = (readPosition + ringLength + numOut - numDirect) % ringLength;
}
} // namespace velmora
