#include "app/Views/MainWindowContent.h"

#include "app/Views/IconOptions.h"
#include "app/Application.h"
#include "appearance/Icons.h"
#include "controllers/FileController.h"
#include "app/Views/MainWindow.h"
#include "app/Views/TopBar.h"
#include "model/Model.h"

namespace velmora::Lirado
{
namespace
{
Appearance::IconButton::Options makePlusOptions()
{
    return Views::makeIconButtonOptions ("Plus", Appearance::ThemeIcons.PLUS_190);
}
} // namespace

DragAndDropOverlay::DragAndDropOverlay()
    : plusButton (makePlusOptions())
{
    addAndMakeVisible (plusButton);
    updateColour();
}

void DragAndDropOverlay::updateColour()
{
    setColour (velmora::ColoredBox::defaultColourId, findColour (0x3000000).withAlpha (0.9f));
}

void DragAndDropOverlay::lookAndFeelChanged()
{
    updateColour();
}

void DragAndDropOverlay::parentHierarchyChanged()
{
    updateColour();
}

void DragAndDropOverlay::resized()
{
    // The 200 x 200 artwork scaled uniformly into the largest centred square.
    const auto scale = (float) juce::jmin (getWidth(), getHeight()) / 200.0f;
    const auto side = 200.0f * scale;
    plusButton.setBounds ((int) (((float) getWidth() - side) / 2.0f), (int) (((float) getHeight() - side) / 2.0f), (int) side, (int) side);
}

//==============================================================================
MainWindowContent::MainWindowContent (Application& application)
    : velmora::ColoredBox (0x300001c),
      app (application),
      topBar (&application.getTopBar())
{
    addAndMakeVisible (app.getTopBar());
    listenTo (app.getModel().getFile().viewState.isInFullscreenMode);

    // The keyboard focus that an overlay leaves, and the focus when none is wanted elsewhere, stays
    // here rather than going to the first button of the window.
    setWantsKeyboardFocus (true);
}

MainWindowContent::~MainWindowContent()
{
    // The top bar belongs to the application and may be gone already.
    if (topBar != nullptr)
        removeChildComponent (topBar);

    if (contentOwned)
        delete content;
}

void MainWindowContent::setContent (juce::Component* component, bool owned)
{
    if (content != nullptr)
        removeChildComponent (content);

    if (component != content)
    {
        if (contentOwned)
            delete content;

        content = component;
    }

    contentOwned = owned;

    if (content != nullptr)
    {
        // Laid out before it joins the window: a component on the screen asks the X server whether
        // the window is minimised at each move of every child, and a view as large as the
        // preferences would wait for hundreds of answers while the server is busy.
        content->setBounds (getLocalBounds().withTrimmedTop (topBarHeight));
        addAndMakeVisible (content);
    }

    addChildComponent (dropOverlay);
    dropOverlay.setAlwaysOnTop (true);
    resized();
}

void MainWindowContent::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    box.items.add (juce::FlexItem (app.getTopBar()).withHeight ((float) topBarHeight));

    if (content != nullptr)
        box.items.add (juce::FlexItem (*content).withFlex (1.0f));
    else
        box.items.add (juce::FlexItem().withFlex (1.0f));

    box.performLayout (getLocalBounds());

    // Leaving full screen by other means than the command must reach the model.
    auto& fullscreen = app.getModel().getFile().viewState.isInFullscreenMode;
    const bool isKiosk = juce::Desktop::getInstance().getKioskModeComponent() == &app.getMainWindow();

    if (fullscreen.get() != isKiosk)
        fullscreen = isKiosk;

    dropOverlay.setBounds (getLocalBounds());
}

void MainWindowContent::modelPropertyChanged (velmora::ModelPropertySpec&)
{
    auto& desktop = juce::Desktop::getInstance();
    const bool wanted = app.getModel().getFile().viewState.isInFullscreenMode.get();
    auto* window = &app.getMainWindow();

    if (wanted && desktop.getKioskModeComponent() != window)
        desktop.setKioskModeComponent (window, true);
    else if (! wanted && desktop.getKioskModeComponent() == window)
        desktop.setKioskModeComponent (nullptr, true);
}

bool MainWindowContent::isFileOfInterest (const juce::String& path, juce::AudioFormatManager& formats)
{
    const auto extension = juce::File (path).getFileExtension();

    if (extension.isEmpty())
        return false;

    return extension == projectExtension || formats.findFormatForFileExtension (extension) != nullptr;
}

bool MainWindowContent::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (isFileOfInterest (path, app.getAudioFormatManager()))
            return true;

    return false;
}

void MainWindowContent::fileDragEnter (const juce::StringArray&, int, int)
{
    dropOverlay.setVisible (true);
}

void MainWindowContent::fileDragExit (const juce::StringArray&)
{
    dropOverlay.setVisible (false);
}

void MainWindowContent::filesDropped (const juce::StringArray& files, int, int)
{
    dropOverlay.setVisible (false);

    for (const auto& path : files)
    {
        if (! isFileOfInterest (path, app.getAudioFormatManager()))
            continue;

        if (auto* fileController = app.getController<FileController>())
            fileController->openFile (juce::URL (juce::File (path)));

        return;
    }
}
} // namespace velmora::Lirado
