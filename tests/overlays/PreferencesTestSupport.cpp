/*
 * Puts the real preferences view or a single component into the main window and sends mouse events
 * to that window's peer, so that they take JUCE's normal route to the component. A component must
 * be showing there before it is dragged or clicked, since its positions are converted to the
 * peer's. The mouse helpers share one event clock and move it forward before each event; the gaps
 * decide whether JUCE sees single or double clicks. The services write into the fixture's fields,
 * so they must not be called after it is gone.
 */
#include "PreferencesTestSupport.h"

#include "MessagePump.h"
#include "features/viewfeatures/ViewFeatures.h"
#include "features/CommandIds.h"

namespace lirado::test
{
using namespace velmora::Lirado::Features::Preferences;

void PreferencesFixture::SetUp()
{
    OverlayFixture::SetUp();
    startWithTheme();
}

Services PreferencesFixture::makeServices()
{
    Services services;
    // A request for a restart is only counted; the application keeps running.
    services.restart = [this] { ++restarts; };
    services.returnFromPreferences = [this] { ++returns; };
    services.changeLibraryDirectory = [this] (const juce::File& folder) { libraryMoves.push_back (folder); };
    services.chooseFile = [this] (const juce::String& title, const juce::File&, bool folder)
    {
        ++chooserCalls;
        lastChooserTitle = title;
        lastChooserWantedFolder = folder;
        // Read at the time of the call, so a test can change the answer between two calls. Left
        // unset, it answers with no file.
        return chooserAnswer;
    };
    return services;
}

MainWindowContent& PreferencesFixture::getApplicationView()
{
    for (auto* feature : app->getFeatures())
        if (auto* preferences = dynamic_cast<velmora::Lirado::Features::Preferences::Feature*> (feature))
            if (auto* view = preferences->getView())
                return *view;

    // The result is a reference, so a missing view cannot be returned as null; the exception fails
    // the test instead.
    throw std::runtime_error ("no preferences view");
}

MainWindowContent& PreferencesFixture::openPreferences()
{
    auto& view = getApplicationView();
    // The false asks for the command to run at once rather than as a posted message.
    EXPECT_TRUE (app->getCommandManager().invokeDirectly (velmora::Lirado::CommandUtils::showPreferencesView, false));
    EXPECT_TRUE (pumpUntil ([&view] { return view.isShowing(); }));
    pumpMessagesFor (30);
    return view;
}

void PreferencesFixture::showInWindow (juce::Component& component)
{
    app->getMainWindow().setContent (&component);
    pumpMessagesFor (20);
}

void PreferencesFixture::drag (juce::Component& component, juce::Point<int> from, juce::Point<int> to, int steps)
{
    auto* peer = app->getMainWindow().getPeer();
    ASSERT_NE (peer, nullptr);
    const auto toPeer = [&] (juce::Point<int> p) { return peer->getComponent().getLocalPoint (&component, p).toFloat(); };
    const juce::ModifierKeys down (juce::ModifierKeys::leftButtonModifier);

    const auto send = [&] (juce::Point<float> position, juce::ModifierKeys mods)
    {
        eventTimeMs += 20;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, eventTimeMs);
    };

    // Longer than JUCE's usual double-click time of 400 ms, so the press does not pair with an
    // earlier one.
    eventTimeMs += 500;
    send (toPeer (from), {});
    send (toPeer (from), down);

    // Multiplying before dividing keeps the rounding small and ends exactly on the target: 100 px
    // in 8 steps gives 12, 25, 37 and so on up to 100.
    for (int i = 1; i <= steps; ++i)
        send (toPeer (from + (to - from) * i / steps), down);

    send (toPeer (to), {});
    pumpMessagesFor (20);
}

void PreferencesFixture::doubleClick (juce::Component& component)
{
    auto* peer = app->getMainWindow().getPeer();
    ASSERT_NE (peer, nullptr);
    const auto position = peer->getComponent().getLocalPoint (&component, component.getLocalBounds().getCentre()).toFloat();
    eventTimeMs += 1000;

    // Move, press, release, press, release, each 30 ms apart: the second press follows the first
    // by 60 ms, well within the double-click time. Messages are not pumped here, so a caller has
    // to wait for anything the clicks post.
    for (const auto mods : { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys(),
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
    {
        eventTimeMs += 30;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, eventTimeMs);
    }
}

void PreferencesFixture::clickWith (juce::Component& component, juce::ModifierKeys mods)
{
    auto* peer = app->getMainWindow().getPeer();
    ASSERT_NE (peer, nullptr);
    const auto position = peer->getComponent().getLocalPoint (&component, component.getLocalBounds().getCentre()).toFloat();
    // Mouse events take their keyboard modifiers from the current modifiers.
    const auto previous = juce::ModifierKeys::currentModifiers;
    juce::ModifierKeys::currentModifiers = mods;

    for (const auto buttons : { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
    {
        eventTimeMs += 500;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, buttons.withFlags (mods.getRawFlags()),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, eventTimeMs);
    }

    // The current modifiers are global to JUCE, so leaving them set would change later events too.
    juce::ModifierKeys::currentModifiers = previous;
}
} // namespace lirado::test
