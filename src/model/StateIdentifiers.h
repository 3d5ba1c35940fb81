#pragma once

#include <juce_core/juce_core.h>

/** Names of the nodes and properties of the song's playback, focus, view, edit and bookmark state
    and of the mixer. Each C++ name equals the text stored in project and settings files, so
    renaming one changes the file format. */
namespace velmora::Lirado::Model::StateIDs
{
#define LIRADO_STATE_DECLARE_ID(name) inline const juce::Identifier name { #name };

// Engine state.
LIRADO_STATE_DECLARE_ID (ENGINESTATE)
LIRADO_STATE_DECLARE_ID (startPosition)
LIRADO_STATE_DECLARE_ID (isLooping)
LIRADO_STATE_DECLARE_ID (loopBounds)
LIRADO_STATE_DECLARE_ID (pauseAfterLoop)
LIRADO_STATE_DECLARE_ID (isMetronomeEnabled)
LIRADO_STATE_DECLARE_ID (metronomeResolution)
LIRADO_STATE_DECLARE_ID (numPrerollBars)
LIRADO_STATE_DECLARE_ID (repeatPreroll)
LIRADO_STATE_DECLARE_ID (tempo)
LIRADO_STATE_DECLARE_ID (transpose)
LIRADO_STATE_DECLARE_ID (octaveUp)
LIRADO_STATE_DECLARE_ID (pluginState)

// Focus.
LIRADO_STATE_DECLARE_ID (FOCUS)
LIRADO_STATE_DECLARE_ID (state)
LIRADO_STATE_DECLARE_ID (frequencyRange)
LIRADO_STATE_DECLARE_ID (untransposedFrequencyRange)
LIRADO_STATE_DECLARE_ID (azimuthRange)

// Mixer.
LIRADO_STATE_DECLARE_ID (MIXER)
LIRADO_STATE_DECLARE_ID (fileGain)
LIRADO_STATE_DECLARE_ID (fileEnable)
LIRADO_STATE_DECLARE_ID (liveInputGain)
LIRADO_STATE_DECLARE_ID (liveInputEnable)
LIRADO_STATE_DECLARE_ID (pluginEnable)
LIRADO_STATE_DECLARE_ID (metronomeGain)
LIRADO_STATE_DECLARE_ID (synthGain)
LIRADO_STATE_DECLARE_ID (synthEnable)
LIRADO_STATE_DECLARE_ID (chordGain)
LIRADO_STATE_DECLARE_ID (chordEnable)
LIRADO_STATE_DECLARE_ID (balance)

// Edit state.
LIRADO_STATE_DECLARE_ID (EDITSTATE)
LIRADO_STATE_DECLARE_ID (isInCorrectionMode)
LIRADO_STATE_DECLARE_ID (isInNoteEditMode)
LIRADO_STATE_DECLARE_ID (isSnapToGridEnabled)
LIRADO_STATE_DECLARE_ID (isSnapToGridInvertedByKeyboard)
LIRADO_STATE_DECLARE_ID (noteGridResolution)
LIRADO_STATE_DECLARE_ID (noteGridTupletMode)

// View state: stored values.
LIRADO_STATE_DECLARE_ID (VIEWSTATE)
LIRADO_STATE_DECLARE_ID (loopViewContent)
LIRADO_STATE_DECLARE_ID (isOverviewExpanded)
LIRADO_STATE_DECLARE_ID (isFocusExpanded)
LIRADO_STATE_DECLARE_ID (zoomBounds)
LIRADO_STATE_DECLARE_ID (zoomStepSize)
LIRADO_STATE_DECLARE_ID (selectedLoopBounds)
LIRADO_STATE_DECLARE_ID (spectrogramRange)
LIRADO_STATE_DECLARE_ID (areChordsVisible)
LIRADO_STATE_DECLARE_ID (isInDetailedHelpMode)
LIRADO_STATE_DECLARE_ID (isProjectSidebarShowing)
LIRADO_STATE_DECLARE_ID (isProjectSidebarEditPageShowing)

// View state: values of the window that are never saved (on a node of their own).
LIRADO_STATE_DECLARE_ID (viewStateTransientValues)
LIRADO_STATE_DECLARE_ID (mainWindowContent)
LIRADO_STATE_DECLARE_ID (isAutoScrollingInPlayToEndMode)
LIRADO_STATE_DECLARE_ID (zoomBoundsPreview)
LIRADO_STATE_DECLARE_ID (spectrogramRangePreview)
LIRADO_STATE_DECLARE_ID (isMainMenuShowing)
LIRADO_STATE_DECLARE_ID (isMixerMenuShowing)
LIRADO_STATE_DECLARE_ID (isExportMenuShowing)
LIRADO_STATE_DECLARE_ID (isInFullscreenMode)
LIRADO_STATE_DECLARE_ID (isZoomBoundsPreviewShowing)
LIRADO_STATE_DECLARE_ID (helpMode)
LIRADO_STATE_DECLARE_ID (isPauseAfterLoopEnabled)
LIRADO_STATE_DECLARE_ID (isPluginWindowShown)
LIRADO_STATE_DECLARE_ID (pluginWindowShowsSettings)

// Bookmarks ("timestamp" belongs to every time-stamped item; the snapshot keys that equal a key of
// the engine, view or focus state above are shared with it).
LIRADO_STATE_DECLARE_ID (BOOKMARKS)
LIRADO_STATE_DECLARE_ID (BOOKMARK)
LIRADO_STATE_DECLARE_ID (length)
LIRADO_STATE_DECLARE_ID (label)
LIRADO_STATE_DECLARE_ID (tempoFactor)
LIRADO_STATE_DECLARE_ID (focusState)
LIRADO_STATE_DECLARE_ID (focusFrequencyRange)
LIRADO_STATE_DECLARE_ID (focusAzimuthRange)

#undef LIRADO_STATE_DECLARE_ID
} // namespace velmora::Lirado::Model::StateIDs
