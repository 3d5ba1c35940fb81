#pragma once

// The six view features: the loop-view contents (waveform, piano roll, focus), the library view, the
// preferences and the help overlays. Each owns its content and commands and puts the content on
// screen when the view state selects it.
#include "features/FeatureBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora::Lirado
{
class FeatureHost;
}

namespace velmora::Lirado::Features::WaveformView
{
/** Owns the waveform loop-view content and command 100005; hands the content to the main view's
    loop-view slot when "loopViewContent" is the waveform (on a change, and when a song becomes ready).
    [message thread] */
class Feature : public FeatureBase
{
public:
    explicit Feature (FeatureHost& application);
    ~Feature() override;

    /** The waveform loop-view content. */
    juce::Component& getLoopViewContent();

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};
} // namespace velmora::Lirado::Features::WaveformView

namespace velmora::Lirado::Features::PianoRollView
{
/** Owns the piano-roll loop-view content and commands 100006 and 100010; like the waveform view
    feature for "pianoRoll", and ends note editing whenever the loop view shows anything else.
    [message thread] */
class Feature : public FeatureBase
{
public:
    explicit Feature (FeatureHost& application);
    ~Feature() override;

    /** The piano-roll loop-view content. */
    juce::Component& getLoopViewContent();

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};
} // namespace velmora::Lirado::Features::PianoRollView

namespace velmora::Lirado::Features::FocusView
{
/** Owns the focus view's loop-view content, which the main view shows in front of the loop view
    while focus is on, and command 100012. [message thread] */
class Feature : public FeatureBase
{
public:
    explicit Feature (FeatureHost& application);
    ~Feature() override;

    /** The focus view's loop-view content. */
    juce::Component& getLoopViewContent();

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};
} // namespace velmora::Lirado::Features::FocusView

namespace velmora::Lirado::Features::LibraryView
{
/** Owns the library view's main-window content and commands 100003 and 100007; installs the
    content when "mainWindowContent" becomes the library view. [message thread] */
class Feature : public FeatureBase
{
public:
    explicit Feature (FeatureHost& application);
    ~Feature() override;

    /** The library view's main-window content. */
    juce::Component& getContent();

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};
} // namespace velmora::Lirado::Features::LibraryView

namespace velmora::Lirado::Features::Preferences
{
class MainWindowContent;

/** Owns the preferences view and command 100002; installs the view when "mainWindowContent"
    becomes the preferences. [message thread] */
class Feature : public FeatureBase
{
public:
    explicit Feature (FeatureHost& application);
    ~Feature() override;

    /** Builds the preferences view, once every feature has registered its commands. */
    void initialise() override;

    /** Shows the preferences with the plug-in settings group. */
    void showPluginSettings();

    /** Shows the preferences scrolled to the audio settings group, expanded. */
    void showAudioSettings();

    /** The preferences view. */
    MainWindowContent* getView() const noexcept;

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};
} // namespace velmora::Lirado::Features::Preferences

namespace velmora::Lirado::Features::HelpOverlays
{
/** Owns command 100004 (F1) and shows the help mode's tooltip overlay that "helpMode" selects,
    hiding the previous one. [message thread] */
class Feature : public FeatureBase
{
public:
    explicit Feature (FeatureHost& application);
    ~Feature() override;

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};
} // namespace velmora::Lirado::Features::HelpOverlays
