// lirado-demo-project <package> [<stamp header>]: writes the project package of the tutorial's demo
// song (its synthetic audio carried inside) to the given path and, when asked, a header defining
// LIRADO_DEMO_PROJECT_MD5 as the package's MD5, which changes whenever the package does. Exits with
// 0 when everything was written.

#include "library/ProjectPackage.h"
#include "library/tools/DemoSong.h"
#include "model/AudioFormatReaderFactory.h"
#include "model/Model.h"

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

bool writeDocument (const juce::File& target)
{
    juce::UndoManager undoManager;
    velmora::Lirado::Model::Model model (&undoManager);
    velmora::Lirado::DemoSong::fillDocument (model.getFile());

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
    bool written = writeWav (velmora::Lirado::DemoSong::renderAudio(), audio) && writeDocument (document);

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
