#pragma once

#include "FrameTestSupport.h"
#include "MessagePump.h"

#include "app/Views/PluginWindow.h"
#include "controllers/PluginWindowController.h"
#include "engine/Engine.h"
#include "model/Model.h"
#include "plugins/PluginController.h"

#include <gtest/gtest.h>

namespace lirado::test
{
/** The first plug-in that the VST3 bundle `bundle` holds; a description without a name when none. */
inline juce::PluginDescription describePlugin (const juce::File& bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
}

/** The running application (settings written first, start-up overlays off) with helpers to reach the
    plug-in window and to load plug-ins the way a project does: through the engine state's plug-in. */
class PluginWindowFixture : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        if (HasFatalFailure())
            return;

        writeSettingsFile();
        startApplication();
    }

    velmora::Lirado::Model::Model& model() { return app->getModel(); }
    velmora::Lirado::Model::ViewState& viewState() { return model().getFile().viewState; }
    velmora::Lirado::Model::Settings& settings() { return model().getSettings(); }

    velmora::Lirado::PluginWindowController& controller()
    {
        auto* found = app->getController<velmora::Lirado::PluginWindowController>();
        EXPECT_NE (found, nullptr);
        return *found;
    }

    velmora::Lirado::PluginController& pluginController() { return *app->getController<velmora::Lirado::PluginController>(); }

    /** The open plug-in window, or null. */
    velmora::Lirado::Views::PluginWindow* window()
    {
        auto* open = controller().getWindow();
        return open != nullptr ? dynamic_cast<velmora::Lirado::Views::PluginWindow*> (&open->getComponent()) : nullptr;
    }

    velmora::Lirado::Views::Toolbar& toolbar() { return window()->getWindowContent().getToolbar(); }

    /** Makes the document's plug-in the one in `bundle` (the plug-in controller loads it through the
        engine); true when the engine then hosts it. */
    bool choosePlugin (const juce::File& bundle)
    {
        const auto description = describePlugin (bundle);

        if (description.name.isEmpty())
            return false;

        model().getFile().engineState.pluginState = velmora::Optional<velmora::Lirado::Model::PluginState> (
            velmora::Lirado::Model::PluginState (description, juce::MemoryBlock()));
        const auto loaded = app->getEngine().getPluginDescription();
        return loaded.has_value() && loaded->isDuplicateOf (description);
    }

    /** Makes the document's plug-in the empty one: no plug-in. */
    void chooseNoPlugin()
    {
        model().getFile().engineState.pluginState = velmora::Optional<velmora::Lirado::Model::PluginState> (
            velmora::Lirado::Model::PluginState (juce::PluginDescription(), juce::MemoryBlock()));
    }
};
} // namespace lirado::test
