/*
 * Runs the application under test with a chosen theme and reads the overlay containers straight
 * from the main window's children. The settings file is written before the start, so the theme
 * reaches the model by being loaded, not by being set in the running application.
 */
#include "OverlayTestSupport.h"

#include "MessagePump.h"
#include "Screenshot.h"

namespace lirado::test
{
void OverlayFixture::startWithTheme (velmora::Lirado::Model::Settings::ColourTheme theme)
{
    writeSettingsFile ([theme] (velmora::Lirado::Model::Settings& settings) { settings.newColourTheme = theme; });
    startApplication();
    ASSERT_EQ (app->getModel().getSettings().colourTheme.get(), theme);
}

void OverlayFixture::restart (velmora::Lirado::Model::Settings::ColourTheme theme)
{
    stopApplication();
    // Deleted after the stop, so that nothing the old run saved on its way out reaches the next
    // start.
    velmora::Lirado::Model::Settings::getSettingsFile().deleteFile();
    startWithTheme (theme);
}

// JUCE lists children from back to front, so a container put on top later comes later here, which
// waitForOverlay relies on when it takes the last.
juce::Array<velmora::OverlayPlacer::Container*> OverlayFixture::getContainers() const
{
    juce::Array<velmora::OverlayPlacer::Container*> containers;
    if (auto* content = app->getMainWindow().getContentComponent())
        for (auto* child : content->getChildren())
            if (auto* container = dynamic_cast<velmora::OverlayPlacer::Container*> (child))
                containers.add (container);
    return containers;
}

bool OverlayFixture::pumpUntil (const std::function<bool()>& isDone)
{
    return pumpMessagesUntil (isDone, 5000);
}

void OverlayFixture::saveMainWindow (const juce::String& fileName)
{
    // Let the window paint once with the overlay in place.
    pumpMessagesFor (50);
    const auto file = saveComponentSnapshot (app->getMainWindow(), fileName);
    EXPECT_TRUE (file.existsAsFile()) << fileName;
}
} // namespace lirado::test
