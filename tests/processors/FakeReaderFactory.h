#pragma once

#include "model/AudioFormatReaderFactory.h"

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace processors_test
{
/** A reader factory for the analysis job's tests: its working-copy reader comes from a function (null
    when there is none) and its location is a fixed URL. Counts the readers asked for. */
class FakeReaderFactory : public velmora::Lirado::AudioFormatReaderFactory
{
public:
    using MakeReader = std::function<std::unique_ptr<juce::AudioFormatReader>()>;

    explicit FakeReaderFactory (MakeReader makeReaderToUse, juce::URL locationToUse = juce::URL ("file:///songs/Song%20one.wav"))
        : makeReader (std::move (makeReaderToUse)), location (std::move (locationToUse))
    {
    }

    juce::URL getFile() const override { return location; }
    juce::String getFileChecksum() override { return {}; }
    bool isLocal() const override { return true; }

    std::unique_ptr<juce::AudioFormatReader> createWorkingCopyReader() override
    {
        ++numReadersMade;
        return makeReader ? makeReader() : nullptr;
    }

    std::unique_ptr<juce::AudioFormatReader> createOriginalReader() override { return createWorkingCopyReader(); }

    MakeReader makeReader;
    juce::URL location;
    std::atomic<int> numReadersMade { 0 };
};
} // namespace processors_test
