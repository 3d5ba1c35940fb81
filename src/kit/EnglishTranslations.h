#pragma once

#include <juce_core/juce_core.h>

namespace velmora::Lirado
{
/** The program's English translation table: every visible text of Lirado under its localisation key,
    in JUCE's localised-strings text format (a header with the language and countries, then one
    `"key" = "text"` line per entry). Keys are case-sensitive; a text may hold one "%" where the
    caller puts a value (see replacePlaceholder). The text is part of the program and never read from
    disk. [any thread] */
const char* getEnglishTranslationTable() noexcept;

/** Parses the English table with case-sensitive keys and installs it as JUCE's current mappings, so
    that `TRANS` and `juce::translate` return its texts (or the key itself when the table lacks it).
    Installed whatever the stored language setting holds. [message thread, before any other thread
    translates; allocates] */
void installEnglishTranslations();

/** `text` with every "%" replaced by `value` (a path, a plug-in name, a sample rate ...). Callers
    translate first and fill in afterwards. [any thread; allocates] */
juce::String replacePlaceholder (const juce::String& text, const juce::String& value);

/** `message` (already translated) followed by the path of `file` in quotes on a line of its own and,
    when known, `cause` (the system's reason, such as "Permission denied") on the next: how a failure
    to read or write names what it touched and why. [any thread; allocates] */
juce::String withFileAndCause (const juce::String& message, const juce::File& file, const juce::String& cause);
} // namespace velmora::Lirado
