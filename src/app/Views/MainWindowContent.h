#pragma once

#include "appearance/IconButton.h"
#include "kit/ColoredBox.h"
#include "model/ModelPropertyListener.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado
{
class Application;

/** The veil shown while files are dragged over the window: the scheme's 0x3000000 at 90 % with a
    large "Plus" icon. [message thread] */
class DragAndDropOverlay : public velmora::ColoredBox
{
public:
    DragAndDropOverlay();

    void resized() override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;

    /** The "Plus" button. */
    Appearance::IconButton& getButton() noexcept { return plusButton; }

private:
    void updateColour();

    Appearance::IconButton plusButton;
};

/** The main window's content: the top bar (32 pixels) above the current main view; takes dropped
    audio and project files and follows the full-screen switch. It wants the keyboard focus itself, so
    that the focus an overlay leaves behind lands here and no button holds it. [message thread] */
class MainWindowContent : public velmora::ColoredBox,
                          public juce::FileDragAndDropTarget,
                          private velmora::ModelPropertyListener
{
public:
    /** The project extension, compared exactly. */
    static constexpr const char* projectExtension = ".Lirado";

    /** Adds the application's top bar and listens to "isInFullscreenMode". */
    explicit MainWindowContent (Application& application);
    ~MainWindowContent() override;

    /** Shows `component` as the content (deleted on replacement when `owned`). */
    void setContent (juce::Component* component, bool owned);

    /** The current content, or null. */
    juce::Component* getContent() const noexcept { return content; }

    /** The drop veil. */
    DragAndDropOverlay& getDropOverlay() noexcept { return dropOverlay; }

    /** True when `path` ends in exactly ".Lirado" or in an extension that `formats` knows.
        [message thread] */
    static bool isFileOfInterest (const juce::String& path, juce::AudioFormatManager& formats);

    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    /** Opens the first dropped file that is of interest through the file controller. */
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    static constexpr int topBarHeight = 32;

    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;

    Application& app;
    juce::Component::SafePointer<juce::Component> topBar;
    juce::Component* content = nullptr;
    bool contentOwned = false;
    DragAndDropOverlay dropOverlay;
};
} // namespace velmora::Lirado
