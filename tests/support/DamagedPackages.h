#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

namespace lirado::test
{
/** A way to damage a stored project document so that it holds values no song has. */
struct DocumentDamage
{
    /** What the damage is, for a test's trace. */
    const char* what;
    /** Changes the document (a FILE tree as the library stores it) in place. */
    std::function<void (juce::ValueTree&)> damage;
};

/** The damages that have made the program fail when it opened a package: every time value infinite,
    300 000 beats 1 ms apart (in a song of a few seconds), and a length of a day claimed for the song
    with 1 000 000 chords over it. */
const std::vector<DocumentDamage>& getDocumentDamages();

/** `document` written as a tree and gzipped, as a project package holds it in project.vvt. */
juce::MemoryBlock compressDocument (const juce::ValueTree& document);

/** Writes a project package to `package` (replacing it): `document` gzipped as project.vvt, the
    `checksum` of `audio` as checksum.txt and `audio` as audio.wav. True when it was written. */
bool writeProjectPackage (const juce::File& package, const juce::ValueTree& document, const juce::String& checksum, const juce::File& audio);
} // namespace lirado::test
