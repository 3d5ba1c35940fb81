#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <string>
#include <vector>

// Helpers shared by the tests of the settings file and the project document.
namespace document_test
{
/** Collects the lines written to JUCE's logger while it exists, and restores the previous logger. */
class CapturingLogger : public juce::Logger
{
public:
    CapturingLogger() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger (previous); }

    std::vector<std::string> lines;

protected:
    void logMessage (const juce::String& message) override { lines.push_back (message.toStdString()); }

private:
    juce::Logger* previous;
};

/** `tree` in JUCE's binary tree format, gzip-compressed (zlib format) as the stored files are. */
inline juce::MemoryBlock compressTree (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream raw;
    tree.writeToStream (raw);

    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream gzip (compressed, -1);
        gzip.write (raw.getData(), raw.getDataSize());
    }
    return compressed.getMemoryBlock();
}

/** Compresses raw bytes as compressTree does. */
inline juce::MemoryBlock compressBytes (const juce::MemoryBlock& raw)
{
    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream gzip (compressed, -1);
        gzip.write (raw.getData(), raw.getSize());
    }
    return compressed.getMemoryBlock();
}

/** `tree` in JUCE's binary tree format, uncompressed. */
inline juce::MemoryBlock treeBytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream raw;
    tree.writeToStream (raw);
    return raw.getMemoryBlock();
}

/** A seeded random mutation of `bytes`: flipped bits, overwritten bytes, cut tails, inserted or
    removed runs, or bytes set to extreme values (0x00, 0x7f, 0x80, 0xff), one to four at a time. */
inline juce::MemoryBlock mutate (const juce::MemoryBlock& bytes, juce::Random& random)
{
    juce::MemoryBlock result (bytes);
    const int numMutations = 1 + random.nextInt (4);

    for (int m = 0; m < numMutations && result.getSize() > 0; ++m)
    {
        const auto size = static_cast<int> (result.getSize());
        const auto position = random.nextInt (size);
        auto* data = static_cast<juce::uint8*> (result.getData());

        switch (random.nextInt (6))
        {
            case 0: data[position] ^= static_cast<juce::uint8> (1 << random.nextInt (8)); break;
            case 1: data[position] = static_cast<juce::uint8> (random.nextInt (256)); break;
            case 2: result.setSize (static_cast<size_t> (position)); break;
            case 3:
            {
                juce::MemoryBlock run (static_cast<size_t> (1 + random.nextInt (8)));
                for (size_t i = 0; i < run.getSize(); ++i)
                    run[i] = static_cast<char> (random.nextInt (256));
                result.insert (run.getData(), run.getSize(), static_cast<size_t> (position));
                break;
            }
            case 4: result.removeSection (static_cast<size_t> (position), static_cast<size_t> (1 + random.nextInt (8))); break;
            default:
            {
                const juce::uint8 extremes[] = { 0x00, 0x7f, 0x80, 0xff };
                data[position] = extremes[random.nextInt (4)];
                break;
            }
        }
    }

    return result;
}
} // namespace document_test
