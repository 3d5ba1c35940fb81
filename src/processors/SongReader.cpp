#include "processors/SongReader.h"

#include "processors/AudioFileStructure.h"

#include <cstring>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace velmora::Lirado
{
namespace
{
/** A stream over another whose bytes read as they are, except the few header fields it is given. */
class PatchedInputStream : public juce::InputStream
{
public:
    PatchedInputStream (std::unique_ptr<juce::InputStream> sourceToUse, std::vector<AudioFileStructure::HeaderPatch> patchesToUse)
        : source (std::move (sourceToUse)), patches (std::move (patchesToUse))
    {
    }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 newPosition) override { return source->setPosition (newPosition); }

    int read (void* destination, int maxBytesToRead) override
    {
        const auto start = source->getPosition();
        const auto count = source->read (destination, maxBytesToRead);

        for (const auto& patch : patches)
        {
            juce::uint8 field[4];

            for (int i = 0; i < 4; ++i)
                field[i] = (juce::uint8) (patch.value >> (8 * i));

            for (int i = 0; i < 4; ++i)
                if (const auto at = patch.offset + i - start; at >= 0 && at < count)
                    static_cast<juce::uint8*> (destination)[at] = field[i];
        }

        return count;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    const std::vector<AudioFileStructure::HeaderPatch> patches;
};
} // namespace

namespace
{
/** The repairs of `stream`'s header (AudioFileStructure::findWavSizeRepairs) when the WAV format
    reads its samples (integer or floating point); none for other sample formats, which other
    formats' readers may take. */
std::vector<AudioFileStructure::HeaderPatch> findRepairs (juce::InputStream& stream)
{
    const auto format = AudioFileStructure::readWavSampleFormat (stream);

    if (! format.has_value() || (format->formatTag != 1 && format->formatTag != 3))
        return {};

    return AudioFileStructure::findWavSizeRepairs (stream);
}

std::unique_ptr<juce::AudioFormatReader> readThroughRepairedHeader (std::unique_ptr<juce::InputStream> stream,
                                                                     std::vector<AudioFileStructure::HeaderPatch> patches)
{
    const auto start = stream->getPosition();
    auto view = std::make_unique<PatchedInputStream> (std::move (stream), std::move (patches));
    view->setPosition (start);
    return std::unique_ptr<juce::AudioFormatReader> (juce::WavAudioFormat().createReaderFor (view.release(), true));
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> createSongReader (juce::AudioFormatManager& formats, std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr)
        return {};

    if (auto patches = findRepairs (*stream); ! patches.empty())
        return readThroughRepairedHeader (std::move (stream), std::move (patches));

    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (std::move (stream)));
}

std::unique_ptr<juce::AudioFormatReader> createSongReader (juce::AudioFormatManager& formats, const juce::File& file)
{
    // Opening a pipe waits for a writer that may never come, and a device never ends: only a
    // regular file is opened at all.
    struct stat status {};

    if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0 || ! S_ISREG (status.st_mode))
        return {};

    // As the format manager opens a file: only by the formats its name belongs to.
    if (juce::WavAudioFormat().canHandleFile (file))
    {
        auto stream = std::make_unique<juce::FileInputStream> (file);

        if (stream->openedOk())
            if (auto patches = findRepairs (*stream); ! patches.empty())
                return readThroughRepairedHeader (std::move (stream), std::move (patches));
    }

    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}
} // namespace velmora::Lirado
