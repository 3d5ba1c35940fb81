#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora::Lirado
{
class FeatureHost;
}

namespace velmora::Lirado::Features::MainView
{
class WaveformDrawer;

/** The main view's main-window content: the time line with its loop-view slot and the play bar.
    Until its shell is built it shows a placeholder text and holds the loop-view slot's component
    in its lower part. Empty until `initialise`. [message thread] */
class MainWindowContent : public juce::Component
{
public:
    MainWindowContent();
    ~MainWindowContent() override;

    /** Builds the inside for `application` drawing waveforms with `drawer` (both must outlive it). */
    void initialise (FeatureHost& application, WaveformDrawer& drawer);

    /** Shows `component` (not owned; null: nothing) in the loop-view slot in place of the one there. */
    void setLoopViewContent (juce::Component* component);
    /** The component in the loop-view slot, or null. */
    juce::Component* getLoopViewContent() const noexcept;

    /** The play bar's play and metronome buttons in screen coordinates (empty while there is no
        play bar). */
    juce::Rectangle<int> getPlayButtonScreenBounds() const;
    juce::Rectangle<int> getMetronomeButtonScreenBounds() const;

    /** True once initialise has run. */
    bool isInitialised() const noexcept;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Component::SafePointer<juce::Component> loopViewContent;
    bool initialised = false;

    JUCE_DECLARE_NON_COPYABLE (MainWindowContent)
};
} // namespace velmora::Lirado::Features::MainView
