// Lirado started three times under a window manager (openbox) on a display of the test's own, with a song
// handed over by a second start in the middle one: the window opens where it was when the program ended
// and stays there. Placed before the window manager had framed it, the window used to come up lower and
// to the right by the frame's top and left at every start. Skipped where openbox is not installed.
#include "MessagePump.h"
#include "PrivateDisplay.h"
#include "ProgramProcess.h"
#include "ProgramTestEnvironment.h"
#include "Screenshot.h"
#include "ShownComponents.h"
#include "TestSignals.h"
#include "UniqueTemporaryFolder.h"

#include "model/Model.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace lirado::test
{
namespace
{
constexpr const char* windowManager = "/usr/bin/openbox";

/** Lirado's home, with the main window stored at (150, 120), and a screen of the test's own. */
class ProgramOnAScreenOfItsOwn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = createUniqueTemporaryFolder ("lirado-window-placement");
        ASSERT_TRUE (root.getChildFile ("home").createDirectory());
        usePrivateHome (root.getChildFile ("home"), root.getChildFile ("run"));
        environment = std::make_unique<ProgramTestEnvironment> (root.getChildFile ("home"));
        ASSERT_TRUE (environment->isReady()) << environment->getAudioServer().getOutput();
        ASSERT_TRUE (environment->writeSettingsFile ([] (auto& settings) { settings.lastMainWindowBounds = juce::Rectangle<int> (150, 120, 1240, 720); }));

        screen = std::make_unique<PrivateDisplay> (1600, 1000);
        ASSERT_TRUE (screen->isReady()) << screen->getError();
    }

    void TearDown() override
    {
        screen.reset();
        environment.reset();

        if (root != juce::File())
            root.deleteRecursively();
    }

    juce::File root;
    std::unique_ptr<ProgramTestEnvironment> environment;
    std::unique_ptr<PrivateDisplay> screen;
};

class WindowPlacementProgram : public ProgramOnAScreenOfItsOwn
{
protected:
    void SetUp() override
    {
        if (! juce::File (windowManager).existsAsFile())
            GTEST_SKIP() << "needs the openbox window manager";

        ProgramOnAScreenOfItsOwn::SetUp();

        if (HasFatalFailure())
            return;

        manager = std::make_unique<ProgramProcess> (windowManager, screen->getName(), juce::StringArray());
        ASSERT_GT (manager->pid, 0);
    }

    void TearDown() override
    {
        manager.reset();
        ProgramOnAScreenOfItsOwn::TearDown();
    }

    /** Where the running program's main window shows its content, once it has stayed put for a second
        (or the program ended); empty while no window is reported. */
    std::optional<juce::Rectangle<int>> settledWindow (ProgramProcess& program)
    {
        std::optional<juce::Rectangle<int>> last;
        auto sameSince = juce::Time::getMillisecondCounterHiRes();

        pumpMessagesUntil (
            [&]
            {
                const auto report = environment->readShownComponents();
                const auto* window = report.findClass ("MainWindow");
                const std::optional<juce::Rectangle<int>> now = window != nullptr ? std::optional (window->screenBounds) : std::nullopt;

                if (now != last)
                {
                    last = now;
                    sameSince = juce::Time::getMillisecondCounterHiRes();
                }

                return ! program.isRunning() || (last.has_value() && juce::Time::getMillisecondCounterHiRes() - sameSince > 2500.0);
            },
            30000);

        return last;
    }

    std::unique_ptr<ProgramProcess> manager;
};

TEST_F (WindowPlacementProgram, TheWindowKeepsItsPlaceAcrossStartsAndAHandOver)
{
    const auto song = root.getChildFile ("Tone.wav");
    WavData tone { 44100.0, 1, std::vector<float> (44100 * 8) };
    for (size_t i = 0; i < tone.interleavedSamples.size(); ++i)
        tone.interleavedSamples[i] = 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * (double) i / 44100.0);
    ASSERT_TRUE (writeWavFile (song.getFullPathName().toStdString(), tone));

    std::vector<juce::Rectangle<int>> places;

    for (int start = 0; start < 3; ++start)
    {
        SCOPED_TRACE ("start " + std::to_string (start + 1));
        ProgramProcess lirado (LIRADO_EXECUTABLE, screen->getName(), {});
        ASSERT_GT (lirado.pid, 0);
        const auto shown = settledWindow (lirado);
        ASSERT_TRUE (shown.has_value()) << environment->readShownComponents().describe();
        places.push_back (*shown);

        if (start == 1)
        {
            ProgramProcess second (LIRADO_EXECUTABLE, screen->getName(), juce::StringArray (song.getFullPathName()));
            ASSERT_TRUE (pumpMessagesUntil ([&] { return ! second.isRunning(); }, 20000));
            const auto afterHandOver = settledWindow (lirado);
            ASSERT_TRUE (afterHandOver.has_value());
            EXPECT_EQ (afterHandOver->getPosition(), shown->getPosition()) << "the hand-over moved the window";
            writePng (grabScreen (screen->getName()), "window-placement-after-hand-over.png");
        }

        ASSERT_TRUE (lirado.quit()) << "status " << lirado.getStatus();
    }

    EXPECT_EQ (places[0].getPosition(), juce::Point<int> (150, 120)) << "the first start opens where the settings say";

    for (size_t i = 1; i < places.size(); ++i)
        EXPECT_EQ (places[i].getPosition(), places[0].getPosition()) << "start " << i + 1;
}

/** The test is the screen's window manager: it carries out the program's configure requests as a window
    manager does for a window it does not manage yet, and reads the size hints of the main window, which
    say where the window wants to be, only once the program has handled the configure events that those
    requests sent it. A busy window manager can read them that late. */
TEST_F (ProgramOnAScreenOfItsOwn, TheMainWindowStillAsksForItsPlaceWhenALateWindowManagerMapsIt)
{
    const std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (screen->getName().toRawUTF8()), XCloseDisplay);
    ASSERT_NE (display, nullptr);
    auto* x = display.get();
    const auto rootWindow = DefaultRootWindow (x);
    XSelectInput (x, rootWindow, SubstructureRedirectMask | SubstructureNotifyMask);
    const auto requestor = XCreateSimpleWindow (x, rootWindow, 0, 0, 1, 1, 0, 0, 0);
    XSync (x, False);

    const auto isMainWindow = [x] (Window window) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* name = nullptr;
        XGetWindowProperty (x, window, XA_WM_NAME, 0, 256, False, AnyPropertyType, &type, &format, &count, &left, &name);
        const auto isLirado = name != nullptr && juce::String::fromUTF8 (reinterpret_cast<const char*> (name), (int) count).startsWith ("Lirado");
        if (name != nullptr)
            XFree (name);
        return isLirado;
    };

    ProgramProcess lirado (LIRADO_EXECUTABLE, screen->getName(), {});
    ASSERT_GT (lirado.pid, 0);
    Window mainWindow = 0;
    juce::Rectangle<int> firstMapped;
    bool requestedSinceAsking = false, waitingForAnswer = false, settled = false;

    ASSERT_TRUE (pumpMessagesUntil (
        [&] {
            while (XPending (x) > 0)
            {
                XEvent event;
                XNextEvent (x, &event);

                if (event.type == ConfigureRequest)
                {
                    const auto& request = event.xconfigurerequest;
                    XWindowChanges changes { request.x, request.y, request.width, request.height, request.border_width, request.above, request.detail };
                    XConfigureWindow (x, request.window, (unsigned int) request.value_mask, &changes);
                    requestedSinceAsking = true;
                }
                else if (event.type == MapRequest)
                {
                    if (mainWindow == 0 && isMainWindow (event.xmaprequest.window))
                    {
                        mainWindow = event.xmaprequest.window;
                        XWindowAttributes attributes {};
                        XGetWindowAttributes (x, mainWindow, &attributes);
                        firstMapped = juce::Rectangle<int> (attributes.x, attributes.y, attributes.width, attributes.height);
                    }

                    if (event.xmaprequest.window != mainWindow)
                        XMapWindow (x, event.xmaprequest.window);

                    requestedSinceAsking = true;
                }
                else if (event.type == SelectionNotify && event.xselection.requestor == requestor)
                {
                    waitingForAnswer = false;
                    settled = ! requestedSinceAsking;
                }
            }

            // The configure events went to the program before this request, and it answers in order: its
            // answer comes after whatever it did about them. Asked again until no request came meanwhile.
            if (mainWindow != 0 && requestedSinceAsking && ! waitingForAnswer)
            {
                XEvent request {};
                request.xselectionrequest.type = SelectionRequest;
                request.xselectionrequest.display = x;
                request.xselectionrequest.owner = mainWindow;
                request.xselectionrequest.requestor = requestor;
                request.xselectionrequest.selection = XA_PRIMARY;
                request.xselectionrequest.target = XInternAtom (x, "TARGETS", False);
                request.xselectionrequest.property = XInternAtom (x, "LIRADO_TEST_ANSWER", False);
                request.xselectionrequest.time = CurrentTime;
                XSendEvent (x, mainWindow, False, NoEventMask, &request);
                XFlush (x);
                requestedSinceAsking = false;
                waitingForAnswer = true;
            }

            return settled || ! lirado.isRunning();
        },
        30000))
        << "main window " << (int) mainWindow;
    ASSERT_TRUE (settled) << "status " << lirado.getStatus();

    // Where the window is when the program first asks to show it is where a window manager frames it.
    EXPECT_EQ (firstMapped, juce::Rectangle<int> (150, 120, 1240, 720));

    XSizeHints hints {};
    long supplied = 0;
    ASSERT_NE (XGetWMNormalHints (x, mainWindow, &hints, &supplied), 0);
    EXPECT_NE (hints.flags & (USPosition | PPosition), 0) << "flags " << hints.flags << ": a window manager reading them now places the window itself";
    EXPECT_EQ (juce::Point<int> (hints.x, hints.y), juce::Point<int> (150, 120));

    ASSERT_TRUE (lirado.quit()) << "status " << lirado.getStatus();
}
} // namespace
} // namespace lirado::test
