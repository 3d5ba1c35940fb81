// lirado-demo-project <package> [<stamp header>]: writes the project package of the tutorial's demo
// song (its synthetic audio carried inside, with the analysis states its corrections work from) to
// the given path and, when asked, a header defining LIRADO_DEMO_PROJECT_MD5 as the package's MD5,
// which changes whenever the package does. Exits with 0 when everything was written.

#include "library/ProjectPackage.h"
#include "library/tools/DemoSong.h"
#include "model/AudioFormatReaderFactory.h"
#include "model/Model.h"
#include "model/MusicTheoryStoredForms.h"
#include "processors/AnalysisAdapters.h"
#include "processors/BeatsSectionsAndChordsIdentifiers.h"
#include "processors/BeatsSectionsAndChordsProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
bool writeWav (const juce::AudioBuffer<float>& audio, const juce::File& target)
{
    target.deleteFile();
    auto out = target.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        out != nullptr ? wav.createWriterFor (out.get(), velmora::Lirado::DemoSong::sampleRate, (unsigned int) audio.getNumChannels(), 16, {}, 0)
                       : nullptr);

    if (writer == nullptr)
        return false;

    out.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

/** The states the analysis keeps for the corrections (time signature, downbeat, beat grid, reset and
    the chords of another key), as the first analysis of any song stores them: the beats, sections
    and chords library run over `audio` in the song's key and tuning, and the key the reset brings
    back. The song's shown beats, sections and chords stay those of the demo song itself. Returns
    false when the analysis fails. */
bool addCorrectionStates (velmora::Lirado::Model::File& document, const juce::AudioBuffer<float>& audio)
{
    namespace Lirado = velmora::Lirado;
    auto& analysis = document.analysis;
    juce::ValueTree results ("intermediateResults");

    try
    {
        Lirado::BeatsSectionsAndChordsProcessor processor (Lirado::DemoSong::sampleRate, audio.getNumChannels(),
                                                          (juce::uint64) audio.getNumSamples());
        constexpr int blockSize = 1024;

        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            const auto length = juce::jmin (blockSize, audio.getNumSamples() - start);
            juce::AudioBuffer<float> block (audio.getNumChannels(), length);

            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                block.copyFrom (channel, 0, audio, channel, start, length);

            processor.process (block);
        }

        Lirado::BeatsSectionsAndChordsProcessor::Result ignored;
        processor.finishAnalysis (ignored, analysis.tuningFrequency.get(), analysis.key.get());

        auto state = results.getOrCreateChildWithName (Lirado::BeatsSectionsAndChordsIdentifiers::BeatsPartsAndChordsProcessor, nullptr);
        processor.moveStateTo (state);
    }
    catch (const std::exception& error)
    {
        std::cerr << "the demo song's analysis failed: " << error.what() << "\n";
        return false;
    }

    results.getOrCreateChildWithName (Lirado::Processors::quiralProcessorNode, nullptr)
        .setProperty (Lirado::Processors::initialKeyProperty, velmora::StoredForm<velmora::MusicTheory::Key>::toVar (analysis.key.get()),
                      nullptr);
    analysis.setIntermediateResults (results);
    return true;
}

bool writeDocument (const juce::AudioBuffer<float>& audio, const juce::File& target)
{
    juce::UndoManager undoManager;
    velmora::Lirado::Model::Model model (&undoManager);
    velmora::Lirado::DemoSong::fillDocument (model.getFile());

    if (! addCorrectionStates (model.getFile(), audio))
        return false;

    target.deleteFile();
    juce::FileOutputStream out (target);
    if (! out.openedOk() || ! model.getFile().writeToStream (out))
        return false;

    out.flush();
    return out.getStatus().wasOk();
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2 && argc != 3)
    {
        std::cerr << "usage: lirado-demo-project <package> [<stamp header>]\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceSystem;

    const auto package = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto folder = package.getSiblingFile (package.getFileNameWithoutExtension() + "-work");
    folder.deleteRecursively();

    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    const auto audio = folder.getChildFile ("audio.wav");
    const auto document = folder.getChildFile ("project.vvt");
    const auto samples = velmora::Lirado::DemoSong::renderAudio();
    bool written = writeWav (samples, audio) && writeDocument (samples, document);

    if (written)
        written = velmora::Lirado::ProjectPackage::write (document, velmora::Lirado::AudioFormatReaderFactory::getChecksumOfFile (audio), audio,
                                                          package);

    folder.deleteRecursively();

    if (! written)
    {
        std::cerr << "could not write " << package.getFullPathName() << "\n";
        return 1;
    }

    if (argc == 3)
    {
        const auto stamp = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2]));
        const auto text = "// Written by lirado-demo-project: do not edit.\n#define LIRADO_DEMO_PROJECT_MD5 \""
                        + juce::MD5 (package).toHexString() + "\"\n";

        if (! stamp.replaceWithText (text))
        {
            std::cerr << "could not write " << stamp.getFullPathName() << "\n";
            return 1;
        }
    }

    return 0;
}
