// Lirado started three times under a window manager (openbox) on a display of the test's own, with a song
// handed over by a second start in the middle one: the window opens where it was when the program ended
// and stays there. Placed before the window manager had framed it, the window used to come up lower and
// to the right by the frame's top and left at every start. Skipped where openbox is not installed.
//
// Lirado started with fresh window settings on screens of 1024 x 768, 1280 x 720 and 1366 x 768, and on
// one of 3840 x 2160 whose desktop scales by 2: the window with its frame and title bar lies on the
// screen, and maximised it fills the screen. The place it keeps when it ends at one scale, opened at the
// other (1 then 2, 2 then 1) on the same screen, is fitted too: the window with its frame lies on it; so
// does a place kept at 1x near the screen's bottom or right edge, opened at 2x.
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

#include <cmath>
#include <iostream>
#include <vector>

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
//==============================================================================
/** Says the desktop's window scaling factor ("Gdk/WindowScalingFactor") to the programs of the display
    as a desktop's X settings manager does: the selection _XSETTINGS_S0 held by a window of `x`, whose
    _XSETTINGS_SETTINGS property holds the setting. Holds while the connection stays open. */
void announceWindowScale (Display* x, int scale)
{
    std::vector<unsigned char> data;
    const auto card16 = [&data] (unsigned int value) { data.insert (data.end(), { (unsigned char) value, (unsigned char) (value >> 8) }); };
    const auto card32 = [&] (unsigned int value) { card16 (value & 0xffffu); card16 (value >> 16); };
    const juce::String name ("Gdk/WindowScalingFactor");

    data.insert (data.end(), { LSBFirst, 0, 0, 0 });
    card32 (0); // serial
    card32 (1); // settings
    data.insert (data.end(), { 0, 0 }); // an integer
    card16 ((unsigned int) name.length());
    for (int i = 0; i < (name.length() + 3) / 4 * 4; ++i)
        data.push_back (i < name.length() ? (unsigned char) name[i] : 0);
    card32 (0); // last change
    card32 ((unsigned int) scale);

    const auto owner = XCreateSimpleWindow (x, DefaultRootWindow (x), 0, 0, 1, 1, 0, 0, 0);
    const auto settings = XInternAtom (x, "_XSETTINGS_SETTINGS", False);
    XChangeProperty (x, owner, settings, settings, 8, PropModeReplace, data.data(), (int) data.size());
    XSetSelectionOwner (x, XInternAtom (x, "_XSETTINGS_S0", False), owner, CurrentTime);
    XSync (x, False);
}

/** True once the window manager has said the screen's usable area (_NET_WORKAREA on the root). */
bool hasWorkArea (Display* x)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty (x, DefaultRootWindow (x), XInternAtom (x, "_NET_WORKAREA", False), 0, 4, False, XA_CARDINAL, &type, &format, &count,
                        &left, &data);
    if (data != nullptr)
        XFree (data);
    return count >= 4;
}

/** The window the window manager lists whose title starts with "Lirado", or 0. */
Window findLiradoWindow (Display* x)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* list = nullptr;
    Window found = 0;

    if (XGetWindowProperty (x, DefaultRootWindow (x), XInternAtom (x, "_NET_CLIENT_LIST", False), 0, 1024, False, XA_WINDOW, &type, &format,
                            &count, &left, &list) == Success && list != nullptr)
    {
        for (unsigned long i = 0; i < count && found == 0; ++i)
        {
            const auto window = reinterpret_cast<Window*> (list)[i];
            Atom nameType = 0;
            int nameFormat = 0;
            unsigned long length = 0, nameLeft = 0;
            unsigned char* name = nullptr;
            XGetWindowProperty (x, window, XA_WM_NAME, 0, 256, False, AnyPropertyType, &nameType, &nameFormat, &length, &nameLeft, &name);
            if (name != nullptr)
            {
                if (juce::String::fromUTF8 (reinterpret_cast<const char*> (name), (int) length).startsWith ("Lirado"))
                    found = window;
                XFree (name);
            }
        }
    }

    if (list != nullptr)
        XFree (list);

    return found;
}

/** Where `window` stands on the screen, in pixels; empty when it is gone. */
juce::Rectangle<int> screenBoundsOf (Display* x, Window window)
{
    XWindowAttributes attributes {};
    Window child = 0;
    int screenX = 0, screenY = 0;

    if (XGetWindowAttributes (x, window, &attributes) == 0
        || XTranslateCoordinates (x, window, DefaultRootWindow (x), 0, 0, &screenX, &screenY, &child) == 0)
        return {};

    return { screenX, screenY, attributes.width, attributes.height };
}

/** The window manager's frame around `window` (its ancestor just below the root), in pixels. */
juce::Rectangle<int> frameBoundsOf (Display* x, Window window)
{
    for (auto current = window;;)
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (x, current, &root, &parent, &children, &count) == 0)
            return {};

        if (children != nullptr)
            XFree (children);

        if (parent == root || parent == 0)
            return screenBoundsOf (x, current);

        current = parent;
    }
}

/** Asks the window manager to maximise `window`, as its title bar's button does. */
void askToMaximise (Display* x, Window window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (x, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1; // add
    event.xclient.data.l[1] = (long) XInternAtom (x, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    event.xclient.data.l[2] = (long) XInternAtom (x, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    event.xclient.data.l[3] = 1;
    XSendEvent (x, DefaultRootWindow (x), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush (x);
}

/** Lirado with fresh window settings (no stored place) in a home of the test's own. */
class WindowFitsEveryScreenProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! juce::File (windowManager).existsAsFile())
            GTEST_SKIP() << "needs the openbox window manager";

        root = createUniqueTemporaryFolder ("lirado-window-fits");
        ASSERT_TRUE (root.getChildFile ("home").createDirectory());
        usePrivateHome (root.getChildFile ("home"), root.getChildFile ("run"));
        environment = std::make_unique<ProgramTestEnvironment> (root.getChildFile ("home"));
        ASSERT_TRUE (environment->isReady()) << environment->getAudioServer().getOutput();
    }

    void TearDown() override
    {
        environment.reset();

        if (root != juce::File())
            root.deleteRecursively();
    }

    /** A screen of the test's own at `scale` (1: no scale said) and its window manager, once that has
        said the usable area. */
    struct ScaledScreen
    {
        ScaledScreen (int width, int height, int scale)
            : screen (width, height)
        {
            if (! screen.isReady())
                return;

            display.reset (XOpenDisplay (screen.getName().toRawUTF8()));

            if (display == nullptr)
                return;

            if (scale != 1)
                announceWindowScale (display.get(), scale);

            manager = std::make_unique<ProgramProcess> (windowManager, screen.getName(), juce::StringArray());
            // The program reads the desktop's scale of a display only once the window manager has said
            // the display's usable area.
            ready = manager->pid > 0 && pumpMessagesUntil ([this] { return hasWorkArea (display.get()); }, 20000);
        }

        PrivateDisplay screen;
        std::unique_ptr<Display, int (*) (Display*)> display { nullptr, XCloseDisplay };
        std::unique_ptr<ProgramProcess> manager;
        bool ready = false;
    };

    /** The running program's window and its frame once the frame has stood still for two seconds;
        a zero window when it never did. */
    static std::pair<Window, juce::Rectangle<int>> settledFrame (Display* x, ProgramProcess& lirado)
    {
        Window window = 0;
        juce::Rectangle<int> frame;
        auto sameSince = juce::Time::getMillisecondCounterHiRes();
        const auto settled = pumpMessagesUntil (
            [&] {
                if (window == 0)
                    window = findLiradoWindow (x);
                const auto now = window != 0 ? frameBoundsOf (x, window) : juce::Rectangle<int>();
                if (now != frame)
                {
                    frame = now;
                    sameSince = juce::Time::getMillisecondCounterHiRes();
                }
                return ! lirado.isRunning() || (! frame.isEmpty() && juce::Time::getMillisecondCounterHiRes() - sameSince > 2000.0);
            },
            30000);
        return { settled && lirado.isRunning() ? window : (Window) 0, frame };
    }

    juce::File root;
    std::unique_ptr<ProgramTestEnvironment> environment;
};

// Each case ends the program at the first scale, where it keeps the window's place (in the points of
// that scale), and starts it again at the second on a screen of the same size.
TEST_F (WindowFitsEveryScreenProgram, APlaceStoredAtAnotherScaleIsFittedToTheScreen)
{
    struct Case
    {
        int width, height, storedAtScale, openedAtScale;
    };
    const Case cases[] { { 1920, 1080, 1, 2 }, { 1920, 1080, 2, 1 }, { 2560, 1440, 1, 2 }, { 2560, 1440, 2, 1 } };

    for (const auto& c : cases)
    {
        const auto name = juce::String (c.width) + "x" + juce::String (c.height) + "-stored-at-" + juce::String (c.storedAtScale) + "x-opened-at-"
                          + juce::String (c.openedAtScale) + "x";
        SCOPED_TRACE (name);
        ASSERT_TRUE (environment->writeSettingsFile ([] (auto& settings) { settings.lastMainWindowBounds = juce::Rectangle<int>(); }));
        const juce::Rectangle<int> screenArea (0, 0, c.width, c.height);

        for (const auto scale : { c.storedAtScale, c.openedAtScale })
        {
            SCOPED_TRACE ("at scale " + std::to_string (scale));
            ScaledScreen screen (c.width, c.height, scale);
            ASSERT_TRUE (screen.ready) << screen.screen.getError();
            auto* x = screen.display.get();

            ProgramProcess lirado (LIRADO_EXECUTABLE, screen.screen.getName(), {});
            ASSERT_GT (lirado.pid, 0);
            const auto [window, frame] = settledFrame (x, lirado);
            ASSERT_NE (window, (Window) 0) << "the window never stood still; its frame was last at " << frame.toString() << ", status "
                                           << lirado.getStatus();

            const auto* reported = environment->readShownComponents().findClass ("MainWindow");
            ASSERT_NE (reported, nullptr);
            std::cout << name << " at scale " << scale << ": window " << reported->screenBounds.toString() << " (points), frame "
                      << frame.toString() << " (pixels)" << std::endl;
            writePng (grabScreen (screen.screen.getName()), "WindowFitsEveryScreen-" + name + "-at-" + juce::String (scale) + "x.png");
            EXPECT_TRUE (screenArea.contains (frame)) << "the window with its frame, " << frame.toString() << ", leaves the screen";
            EXPECT_GE (frame.getY(), 0) << "the title bar lies above the screen";

            // Ending keeps the place for the next start.
            ASSERT_TRUE (lirado.quit()) << "status " << lirado.getStatus();
        }
    }
}

// A place kept at scale 1 on a screen of 1920 x 1080 near its bottom (the frame's bottom 5 pixels above
// the screen's), its right edge, or both, opened on a screen of 3840 x 2160 at scale 2 (the same points):
// the window with its frame lies on the screen. The window manager's shift by the frame, told in points
// cut from its pixels, used to be taken for the user's, and the window stayed lower by it.
TEST_F (WindowFitsEveryScreenProgram, APlaceNearTheEdgeStoredAtScale1FitsAtScale2)
{
    struct Case
    {
        const char* name;
        juce::Rectangle<int> stored; // points, at scale 1
    };
    // Odd left edges: the frame's left pixel is then half a point that the window's position rounds up
    // and the frame told cuts away.
    const Case cases[] {
        { "near-the-bottom", { 301, 240, 1240, 830 } },
        { "near-the-right-edge", { 677, 120, 1240, 720 } },
        { "near-the-bottom-right-corner", { 677, 240, 1240, 830 } },
    };
    const juce::Rectangle<int> screenArea (0, 0, 3840, 2160);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (environment->writeSettingsFile ([&c] (auto& settings) { settings.lastMainWindowBounds = c.stored; }));

        ScaledScreen screen (screenArea.getWidth(), screenArea.getHeight(), 2);
        ASSERT_TRUE (screen.ready) << screen.screen.getError();
        auto* x = screen.display.get();

        ProgramProcess lirado (LIRADO_EXECUTABLE, screen.screen.getName(), {});
        ASSERT_GT (lirado.pid, 0);
        const auto [window, frame] = settledFrame (x, lirado);
        ASSERT_NE (window, (Window) 0) << "the window never stood still; its frame was last at " << frame.toString() << ", status "
                                       << lirado.getStatus();

        const auto client = screenBoundsOf (x, window);
        std::cout << c.name << ": stored " << c.stored.toString() << " (points at scale 1), window " << client.toString() << ", frame "
                  << frame.toString() << " (pixels at scale 2)" << std::endl;
        writePng (grabScreen (screen.screen.getName()), juce::String ("WindowFitsEveryScreen-") + c.name + "-stored-at-1x-opened-at-2x.png");
        EXPECT_TRUE (screenArea.contains (frame)) << "the window with its frame, " << frame.toString() << ", leaves the screen";
        EXPECT_TRUE (screenArea.contains (client)) << "the window, " << client.toString() << ", leaves the screen";
        EXPECT_GE (frame.getY(), 0) << "the title bar lies above the screen";

        ASSERT_TRUE (lirado.quit()) << "status " << lirado.getStatus();
    }
}

TEST_F (WindowFitsEveryScreenProgram, TheWindowOpensOnTheScreenAndMaximisedFillsIt)
{
    struct Case
    {
        int width, height, scale;
    };
    const Case cases[] { { 1024, 768, 1 }, { 1280, 720, 1 }, { 1366, 768, 1 }, { 3840, 2160, 2 } };

    for (const auto& c : cases)
    {
        const auto name = juce::String (c.width) + "x" + juce::String (c.height) + "-at-" + juce::String (c.scale) + "x";
        SCOPED_TRACE (name);
        ASSERT_TRUE (environment->writeSettingsFile ([] (auto& settings) { settings.lastMainWindowBounds = juce::Rectangle<int>(); }));

        PrivateDisplay screen (c.width, c.height);
        ASSERT_TRUE (screen.isReady()) << screen.getError();
        const std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (screen.getName().toRawUTF8()), XCloseDisplay);
        ASSERT_NE (display, nullptr);
        auto* x = display.get();

        if (c.scale != 1)
            announceWindowScale (x, c.scale);

        ProgramProcess manager (windowManager, screen.getName(), juce::StringArray());
        ASSERT_GT (manager.pid, 0);

        // The program reads the desktop's scale of a display only once the window manager has said
        // the display's usable area.
        ASSERT_TRUE (pumpMessagesUntil ([x] { return hasWorkArea (x); }, 20000)) << "the window manager never said the usable area";

        ProgramProcess lirado (LIRADO_EXECUTABLE, screen.getName(), {});
        ASSERT_GT (lirado.pid, 0);

        // Settled: the same frame for two seconds.
        Window window = 0;
        juce::Rectangle<int> frame;
        auto sameSince = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (pumpMessagesUntil (
            [&] {
                if (window == 0)
                    window = findLiradoWindow (x);
                const auto now = window != 0 ? frameBoundsOf (x, window) : juce::Rectangle<int>();
                if (now != frame)
                {
                    frame = now;
                    sameSince = juce::Time::getMillisecondCounterHiRes();
                }
                return ! lirado.isRunning() || (! frame.isEmpty() && juce::Time::getMillisecondCounterHiRes() - sameSince > 2000.0);
            },
            30000))
            << "the window never stood still; its frame was last at " << frame.toString();
        ASSERT_TRUE (lirado.isRunning()) << "status " << lirado.getStatus();

        const juce::Rectangle<int> screenArea (0, 0, c.width, c.height);
        const auto client = screenBoundsOf (x, window);
        const auto* reported = environment->readShownComponents().findClass ("MainWindow");
        ASSERT_NE (reported, nullptr);
        EXPECT_NEAR (client.getWidth(), c.scale * reported->screenBounds.getWidth(), c.scale) << "the window is not drawn at the scale";
        writePng (grabScreen (screen.getName()), "WindowFitsEveryScreen-" + name + ".png");
        EXPECT_TRUE (screenArea.contains (frame)) << "the window with its frame, " << frame.toString() << ", leaves the screen";
        EXPECT_GT (client.getY(), frame.getY()) << "no title bar above the window " << client.toString();
        EXPECT_GE (frame.getY(), 0) << "the title bar lies above the screen";

        askToMaximise (x, window);
        const auto filled = pumpMessagesUntil ([&] { return frameBoundsOf (x, window) == screenArea; }, 10000);
        EXPECT_TRUE (filled) << "maximised, the window with its frame is " << frameBoundsOf (x, window).toString();

        // The picture once the program has laid the window out at its new size.
        const auto maximisedClient = screenBoundsOf (x, window);
        pumpMessagesUntil ([&] {
            const auto* shown = environment->readShownComponents().findClass ("MainWindow");
            return shown != nullptr && std::abs (c.scale * shown->screenBounds.getWidth() - maximisedClient.getWidth()) <= c.scale
                   && std::abs (c.scale * shown->screenBounds.getHeight() - maximisedClient.getHeight()) <= c.scale;
        }, 10000);
        writePng (grabScreen (screen.getName()), "WindowFitsEveryScreen-" + name + "-maximised.png");

        ASSERT_TRUE (lirado.quit()) << "status " << lirado.getStatus();
    }
}
} // namespace
} // namespace lirado::test
