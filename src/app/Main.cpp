#include "app/WindowProtocols.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
/** The main window as it stands before the application frame is built: an empty, resizable window
    that quits the application when closed. */
class MainWindow final : public juce::DocumentWindow
{
public:
    MainWindow()
        : juce::DocumentWindow ("Lirado",
                                juce::Colours::black,
                                juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        setResizable (true, true);
        centreWithSize (1280, 800);
        setVisible (true);
    }

    void closeButtonPressed() override
    {
        juce::JUCEApplication::getInstance()->systemRequestedQuit();
    }
};

class LiradoApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Lirado"; }
    const juce::String getApplicationVersion() override { return JUCE_APPLICATION_VERSION_STRING; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override { mainWindow = std::make_unique<MainWindow>(); }

    void shutdown() override { mainWindow.reset(); }

private:
    std::unique_ptr<MainWindow> mainWindow;
};
} // namespace

JUCE_CREATE_APPLICATION_DEFINE (LiradoApplication)

int main (int argc, char* argv[])
{
    const velmora::Lirado::WindowProtocolAtoms windowProtocolAtoms;
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
