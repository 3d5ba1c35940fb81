#pragma once

#include "OverlayTestSupport.h"

#include "overlays/preferences/PreferencesServices.h"
#include "overlays/preferences/PreferencesView.h"

#include <optional>
#include <vector>

namespace lirado::test
{
/** A started application (light theme) with services that count what the preferences ask of the
    program: restarts, returns, library moves, and a chooser that answers what the test sets. */
class PreferencesFixture : public OverlayFixture
{
protected:
    void SetUp() override;

    /** Services that record into this fixture. */
    velmora::Lirado::Features::Preferences::Services makeServices();

    /** The application's own preferences view (built by its preferences feature). */
    velmora::Lirado::Features::Preferences::MainWindowContent& getApplicationView();

    /** Opens the preferences through the command and waits until the view is the window's content. */
    velmora::Lirado::Features::Preferences::MainWindowContent& openPreferences();

    /** Shows `component` as the main window's content (so that it can be clicked). */
    void showInWindow (juce::Component& component);

    /** Drags with the left button from `from` to `to` (in `component`) in `steps` moves, through the
        main window's peer. */
    void drag (juce::Component& component, juce::Point<int> from, juce::Point<int> to, int steps = 8);

    /** Clicks `component`'s centre twice within the double-click time, or once with `mods` held. */
    void doubleClick (juce::Component& component);
    void clickWith (juce::Component& component, juce::ModifierKeys mods);

    int restarts = 0;
    int returns = 0;
    std::vector<juce::File> libraryMoves;
    int chooserCalls = 0;
    juce::String lastChooserTitle;
    bool lastChooserWantedFolder = false;
    std::optional<juce::File> chooserAnswer;
};
} // namespace lirado::test
