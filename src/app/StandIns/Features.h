#pragma once

// Stand-ins for the seven features until they land: each registers its rows of the application command
// table with their texts, categories and default keys; only a few commands act (switching the main
// window's content, full screen), the others log. The main view and the preferences install a
// placeholder content when the view state selects them.
#include "app/StandIns/FeatureBase.h"
#include "features/CommandTable.h"
#include "features/CommandTarget.h"

#include <memory>

namespace velmora::Lirado
{
class Application;

/** A feature whose command target holds the table's commands of `feature`: fixed rows as built by the
    command builder, computed rows as application commands. [message thread] */
class StandInFeature : public FeatureBase
{
public:
    /** A feature that registers the table's rows of `feature`. */
    StandInFeature (Application& application, CommandUtils::CommandFeature feature);
    ~StandInFeature() override;

    juce::ApplicationCommandTarget* getCommandTarget() override { return &commandTarget; }

protected:
    Application& app;

private:
    /** The stand-in action of `commandId`. */
    void performStandIn (int commandId);

    velmora::CommandTarget commandTarget;
};

/** A stand-in feature that shows a placeholder while the view state selects its main content. */
class StandInContentFeature : public StandInFeature
{
public:
    StandInContentFeature (Application& application, CommandUtils::CommandFeature feature, int contentValue,
                           const juce::String& placeholderText);
    ~StandInContentFeature() override;

    void initialise() override;

protected:
    /** Puts `newContent` in place of the placeholder (shown at once when its view is selected). */
    void replaceContent (std::unique_ptr<juce::Component> newContent);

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
class MainWindowContent;

/** Shows the real preferences view; a stand-in remembers the content to return to until the
    view-state controller does. */
class Feature : public StandInContentFeature
{
public:
    explicit Feature (Application& application);
    ~Feature() override;

    /** Builds the preferences view once every feature has registered its commands. */
    void initialise() override;

    /** The preferences view; null before initialise. */
    MainWindowContent* getView() const noexcept { return view; }

private:
    class ReturnTracker;
    std::unique_ptr<ReturnTracker> returnTracker;
    MainWindowContent* view = nullptr;
};
} // namespace Features::Preferences

namespace Features::HelpOverlays
{
/** Shows the help mode's overlay whenever "helpMode" selects one. */
class Feature : public StandInFeature
{
public:
    explicit Feature (Application& application);
    ~Feature() override;

    void initialise() override;

private:
    class ModeWatcher;
    std::unique_ptr<ModeWatcher> watcher;
};
} // namespace Features::HelpOverlays
} // namespace velmora::Lirado
