#pragma once

// Stand-ins for the seven features until they land: they register the application commands that the
// frame binds to its buttons and menus; the main view and the preferences install a placeholder
// content when the view state selects them.
#include "app/StandIns/FeatureBase.h"

#include <memory>

namespace velmora::Lirado
{
class Application;

/** A feature with a command target for a fixed list of commands. [message thread] */
class StandInFeature : public FeatureBase,
                       public juce::ApplicationCommandTarget
{
public:
    /** A feature named `name` that offers `commands`. */
    StandInFeature (Application& application, const juce::String& name, juce::Array<juce::CommandID> commands);
    ~StandInFeature() override;

    juce::ApplicationCommandTarget* getCommandTarget() override { return this; }

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

protected:
    Application& app;

private:
    juce::String name;
    juce::Array<juce::CommandID> commandIds;
};

/** A stand-in feature that shows a placeholder while the view state selects its main content. */
class StandInContentFeature : public StandInFeature
{
public:
    StandInContentFeature (Application& application, const juce::String& name, juce::Array<juce::CommandID> commands,
                           int contentValue, const juce::String& placeholderText);
    ~StandInContentFeature() override;

    void initialise() override;

private:
    class Watcher;
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<Watcher> watcher;
    int contentValue;
};

namespace Features::MainView
{
class Feature : public StandInContentFeature
{
public:
    explicit Feature (Application& application);
};
} // namespace Features::MainView

namespace Features::WaveformView
{
class Feature : public StandInFeature
{
public:
    explicit Feature (Application& application);
};
} // namespace Features::WaveformView

namespace Features::PianoRollView
{
class Feature : public StandInFeature
{
public:
    explicit Feature (Application& application);
};
} // namespace Features::PianoRollView

namespace Features::FocusView
{
class Feature : public StandInFeature
{
public:
    explicit Feature (Application& application);
};
} // namespace Features::FocusView

namespace Features::LibraryView
{
class Feature : public StandInFeature
{
public:
    explicit Feature (Application& application);
};
} // namespace Features::LibraryView

namespace Features::Preferences
{
class Feature : public StandInContentFeature
{
public:
    explicit Feature (Application& application);
};
} // namespace Features::Preferences

namespace Features::HelpOverlays
{
class Feature : public StandInFeature
{
public:
    explicit Feature (Application& application);
};
} // namespace Features::HelpOverlays
} // namespace velmora::Lirado
