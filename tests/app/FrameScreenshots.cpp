// Pictures of the main window with the top bar, the main menu and the export menu open, in the light
// and the dark theme: "main-window-light.png" and "main-window-dark.png" in the test output folder.
// Every text on them comes from the English table: none of them is a raw localisation key.
#include "FrameTestSupport.h"
#include "MessagePump.h"
#include "Screenshot.h"

#include "app/Views/EllipsisMenu.h"
#include "app/Views/MainMenu.h"
#include "app/Views/TopBar.h"
#include "model/Model.h"

#include <cstring>

using Settings = velmora::Lirado::Model::Settings;

namespace lirado::test
{
namespace
{
class FrameScreenshots : public FrameFixture
{
};

/** The texts of every showing label and button under `root`. */
void collectShownTexts (juce::Component& root, juce::StringArray& texts)
{
    if (! root.isShowing())
        return;

    if (auto* label = dynamic_cast<juce::Label*> (&root))
        texts.add (label->getText());
    else if (auto* button = dynamic_cast<juce::Button*> (&root))
        texts.add (button->getButtonText());

    for (auto* child : root.getChildren())
        collectShownTexts (*child, texts);
}

/** Whether `text` looks like a localisation key that the table did not translate. */
bool isRawKey (const juce::String& text)
{
    for (const auto* prefix : { "label", "msg", "error", "cmd", "tooltip" })
        if (text.startsWith (prefix) && juce::CharacterFunctions::isUpperCase (text[(int) std::strlen (prefix)]))
            return true;

    return false;
}

TEST_F (FrameScreenshots, MainWindowWithBothMenusInBothThemes)
{
    for (const auto theme : { Settings::ColourTheme::light, Settings::ColourTheme::dark })
    {
        const juce::String themeName = theme == Settings::ColourTheme::light ? "light" : "dark";
        writeSettingsFile ([theme] (Settings& settings) { settings.newColourTheme = theme; });
        startApplication();
        ASSERT_EQ (app->getModel().getSettings().colourTheme.get(), theme);

        auto& metadata = app->getModel().getFile().metadata;
        metadata.trackName = "Morning Tide";
        metadata.artist = "Anna Vale";
        metadata.album = "Harbour Lights";

        auto& viewState = app->getModel().getFile().viewState;
        ASSERT_TRUE (waitForMainView());
        viewState.isMainMenuShowing = true;

        auto& exportButton = *app->getTopBar().getExportButton();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return exportButton.isEnabled(); }));
        exportButton.clicked();

        velmora::Lirado::EllipsisMenu* menu = nullptr;
        ASSERT_TRUE (pumpMessagesUntil ([&] {
            menu = findOverlay<velmora::Lirado::EllipsisMenu>();
            auto* mainMenu = findOverlay<velmora::Lirado::MainMenu>();
            return menu != nullptr && mainMenu != nullptr && mainMenu->getX() == 0 && menu->getHeight() == menu->getPreferredHeight();
        }));
        menu->toggleExpanded (*menu->findEntry ("MIDI notes"));
        pumpMessagesUntil ([&] { return app->getTopBar().getTitleLabel()->getText() == "Morning Tide"; });
        pumpMessagesFor (50);

        juce::StringArray texts;
        collectShownTexts (app->getMainWindow(), texts);
        texts.removeEmptyStrings();
        for (const auto* expected : { "Current project", "Project history", "Open", "Settings", "Export", "Project", "Audio loop", "MIDI notes",
                                      "Whole song", "Loop", "Loop, then open it", "MIDI chords", "Lead sheet" })
            EXPECT_TRUE (texts.contains (expected)) << expected << " in " << texts.joinIntoString (" | ");
        for (const auto& text : texts)
            EXPECT_FALSE (isRawKey (text)) << text;

        const auto file = saveComponentSnapshot (app->getMainWindow(), "main-window-" + themeName + ".png");
        EXPECT_TRUE (file.existsAsFile()) << themeName;

        stopApplication();
        velmora::Lirado::Model::Settings::getSettingsFile().deleteFile();
    }
}
} // namespace
} // namespace lirado::test
