#pragma once

#include "model/LibraryItem.h"
#include "model/Optional.h"
#include "model/PluginState.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace velmora::Lirado
{
class FeatureHost;

namespace Features::HelpOverlays
{
/** Puts the demo project in place of the user's project for the length of a tutorial, and puts the
    user's project and three settings (the mixer's "chordEnable" and "liveInputEnable" and the
    engine state's "pluginState") back afterwards. Every step runs on the message thread and
    returns at once; whoever needs to wait for the demo project to open waits elsewhere.

    The restore reopens the project that was open before, and only once that open has ended (or
    when the application quits meanwhile) sets the settings back and deletes the demo item from
    the library. It outlives this object when it has to wait. [message thread] */
class TutorialProjectSwap
{
public:
    /** The library id of the demo item. */
    static constexpr const char* demoLibraryId = "00000000000000000000000000000001";

    /** A swap for `host`'s song library and document, importing `demoPackage`. */
    TutorialProjectSwap (FeatureHost& host, juce::File demoPackage);

    /** Restores when that has not happened yet. */
    ~TutorialProjectSwap();

    /** Saves the open project into the library, notes its library id and the three settings,
        switches the chords off and files the demo package as the demo item (an old demo item is
        deleted first). `onImported` gets the new item, or an item with empty id when the package
        could not be filed; it may be called before this returns. From here on a restore is due.
        When an earlier swap's restore still waits for the user's project to reopen, this swap takes
        it over: it notes that restore's values in place of the current ones. */
    void begin (std::function<void (LibraryItem)> onImported);

    /** Starts opening `item` through the file controller; false when there is none. */
    bool openDemo (const LibraryItem& item);

    /** True when the document is the demo item and opened. */
    bool isDemoOpen() const;

    /** Switches live input off and empties the live-input plug-in state of the demo song. */
    void finishDemoSetup();

    /** Reopens nothing at the restore (the application is quitting); the next start still opens
        the user's project. */
    void forgetPreviousProject();

    /** Puts everything back, once; does nothing before `begin`. */
    void restore();

    /** True from `begin` until `restore`. */
    bool isRestoreDue() const noexcept { return restoreDue; }

private:
    class PendingRestore;

    FeatureHost& host;
    juce::File demoPackage;
    bool restoreDue = false;
    bool reopenPreviousProject = true;

    juce::String savedLibraryId;
    bool savedChordEnable = false;
    bool savedLiveInputEnable = false;
    velmora::Optional<Model::PluginState> savedPluginState;

    JUCE_DECLARE_NON_COPYABLE (TutorialProjectSwap)
};
} // namespace Features::HelpOverlays
} // namespace velmora::Lirado
