#pragma once

#include "model/File.h"
#include "model/Mixer.h"
#include "model/Settings.h"

namespace velmora::Lirado::Model
{
/** The root of the application's document model ("LIRADO"): the settings, the open song's
    document and the mixer, all sharing one undo history. [message thread only] */
class Model : public velmora::ModelObject
{
public:
    /** Builds the three parts on their children of a new root node (created outside the undo
        history); `undoManager` is the shared history. [message thread; allocates] */
    explicit Model (juce::UndoManager* undoManager);

    /** Destroys the mixer, the document, then the settings. */
    ~Model() override;

    /** The user's preferences. */
    Settings& getSettings() noexcept { return settings; }
    /** The open song's document. */
    File& getFile() noexcept { return file; }
    /** The mixer. */
    Mixer& getMixer() noexcept { return mixer; }

    /** A handle on the root node, to resolve property paths by name. [message thread] */
    juce::ValueTree getValueTree() const { return getTree(); }

    /** The user's preferences ("SETTINGS"). */
    Settings settings;
    /** The open song's document ("FILE"). */
    File file;
    /** The mixer ("MIXER"). */
    Mixer mixer;
};
} // namespace velmora::Lirado::Model
