// Pictures of the main window with the top bar, the main menu and the export menu open, in the light
// and the dark theme: "main-window-light.png" and "main-window-dark.png" in the test output folder.
#include "FrameTestSupport.h"
#include "MessagePump.h"
#include "Screenshot.h"

#include "app/Views/EllipsisMenu.h"
#include "app/Views/MainMenu.h"
#include "app/Views/TopBar.h"
#include "model/Model.h"

using Settings = velmora::Lirado::Model::Settings;

namespace lirado::test
{
namespace
{
class FrameScreenshots : public FrameFixture
{
};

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
        ASSERT_TRUE (pumpMessagesUntil ([&] { return viewState.mainWindowContent.get() == velmora::Lirado::Model::ViewState::MainWindowContent::mainView; }));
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

        const auto file = saveComponentSnapshot (app->getMainWindow(), "main-window-" + themeName + ".png");
        EXPECT_TRUE (file.existsAsFile()) << themeName;

        stopApplication();
        velmora::Lirado::Model::Settings::getSettingsFile().deleteFile();
    }
}
} // namespace
} // namespace lirado::test
