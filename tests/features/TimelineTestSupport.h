#pragma once

#include "TestSong.h"
#include "appearance/ColourScheme.h"
#include "appearance/Icons.h"
#include "appearance/RobotoTypefaceLookAndFeel.h"
#include "features/CommandTarget.h"
#include "features/CommandUtils.h"
#include "kit/ApplicationContext.h"
#include "model/Model.h"

#include <gtest/gtest.h>

#include <vector>

namespace timeline_test
{
/** What the time-line views use of the application: a model holding the test song, a command
    manager whose target answers the six loop navigation commands (counting each invocation), a
    main window component, the light colour scheme and icon set. [message thread] */
class TestContext : public velmora::ApplicationContext
{
public:
    TestContext() : lookAndFeel (true)
    {
        velmora::Lirado::Appearance::selectIconSet (false);
        velmora::Lirado::Appearance::applyColourScheme (0, lookAndFeel);

        for (int id = 100049; id <= 100054; ++id)
        {
            target.addCommand (velmora::Lirado::CommandUtils::createCommand (
                id, "cmdName" + juce::String (id), "cmdDescription" + juce::String (id), "cmdCategoryNavigation", {},
                [this, id] { performed.push_back (id); }));
        }
        commandManager.registerAllCommandsForTarget (&target);
        commandManager.setFirstCommandTarget (&target);
    }

    ~TestContext() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    void addListener (Listener*) override {}
    void removeListener (Listener*) override {}
    juce::Component& getMainWindowComponent() override { return mainWindow; }
    velmora::Lirado::Model::Model& getModel() override { return model; }
    juce::ApplicationCommandManager& getCommandManager() override { return commandManager; }

    velmora::RobotoTypefaceLookAndFeel lookAndFeel;
    juce::UndoManager undoManager;
    velmora::Lirado::Model::Model model { &undoManager };
    juce::ApplicationCommandManager commandManager;
    velmora::CommandTarget target;
    juce::Component mainWindow;
    /** Ids of the navigation commands performed, in order. */
    std::vector<int> performed;
};

/** A test context with the test song open. */
struct TimelineFixture : ::testing::Test
{
    TimelineFixture() { lirado::test::openTestSong (context.model); }

    velmora::Lirado::Model::File& file() { return context.model.getFile(); }

    TestContext context;
};
} // namespace timeline_test
