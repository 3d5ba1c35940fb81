// Lirado as a program on a screen of its own (1600 x 1000): started with a generated song on its command
// line, it opens and analyses the song and shows the assembled main view: play bar, right bar, overview,
// waveform with beat marks and chord labels, and after 'p' and 'f' the piano roll with the focus view.
// Ctrl+',' shows the preferences and Ctrl+'t' the main view again. Each picture is written to the test
// output folder, in the dark and the light theme. Ctrl+Q pressed in the open dialog ends the program. While
// the Reset Key & Time question waits, no key reaches the main view's commands behind it, nor while the
// welcome overlay, the Export lead sheet dialog, the "Export finished" box of a lead-sheet export, the
// export's progress overlay, the About overlay, the preferences, the library view, the open dialog or the
// loading overlay cover the song.
#include "MessagePump.h"
#include "ProgramFixture.h"
#include "ProgramProcess.h"
#include "Screenshot.h"
#include "TestSignals.h"
#include "WindowOwner.h"

#include "model/AudioFormatReaderFactory.h"
#include "model/Model.h"
#include "model/MusicTheoryStoredForms.h"
#include "model/Tempo.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace lirado::test
{
namespace
{
constexpr int screenWidth = 1600, screenHeight = 1000;

/** Writes `seconds` of a four-chord song at 120 bpm in 4/4 into `file` (stereo, 44.1 kHz, 16 bit): C, Am,
    F and G, one bar (2 s) each, as a bass note with a three-note pad, over a kick on beats one and three,
    a snare on two and four and a hi-hat on every eighth. */
void writeDrumAndChordSong (const juce::File& file, double seconds = 30.0)
{
    constexpr double rate = 44100.0, secondsPerBeat = 0.5, twoPi = juce::MathConstants<double>::twoPi;
    const int length = (int) (rate * seconds);
    WavData song { rate, 2, std::vector<float> (2 * (size_t) length) };

    // MIDI notes of each bar's chord: bass, then the pad.
    const int chords[4][4] = { { 36, 60, 64, 67 }, { 45, 57, 60, 64 }, { 41, 57, 60, 65 }, { 43, 55, 59, 62 } };
    const auto frequency = [] (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); };

    juce::Random random (74);
    double previousNoise = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / rate;
        const auto bar = (int) (t / (4.0 * secondsPerBeat));
        const auto* chord = chords[bar % 4];
        const auto inBeat = std::fmod (t, secondsPerBeat);
        const auto beat = (int) (t / secondsPerBeat) % 4;
        const auto inEighth = std::fmod (t, secondsPerBeat / 2.0);

        // Pad: a few harmonics per note, softly swelling within each beat.
        double pad = 0.0;
        for (int k = 1; k < 4; ++k)
            for (int h = 1; h <= 3; ++h)
                pad += std::sin (twoPi * frequency (chord[k]) * h * t) / (h * 1.5);
        pad *= 0.035 * (0.7 + 0.3 * std::exp (-inBeat * 4.0));

        const auto bass = 0.18 * std::sin (twoPi * frequency (chord[0]) * t) * std::exp (-inBeat * 2.0);

        // Kick: a falling sine; snare: noise with a body tone; hi-hat: differentiated noise.
        const auto noise = random.nextDouble() * 2.0 - 1.0;
        double drums = 0.0;
        if (beat == 0 || beat == 2)
            drums += 0.6 * std::sin (twoPi * (50.0 + 70.0 * std::exp (-inBeat * 30.0)) * inBeat) * std::exp (-inBeat * 12.0);
        else
            drums += (0.3 * noise + 0.15 * std::sin (twoPi * 185.0 * inBeat)) * std::exp (-inBeat * 18.0);
        drums += 0.12 * (noise - previousNoise) * std::exp (-inEighth * 120.0);
        previousNoise = noise;

        const auto mix = pad + bass + drums;
        song.interleavedSamples[2 * (size_t) i] = (float) (mix * 0.9);
        song.interleavedSamples[2 * (size_t) i + 1] = (float) (mix * 0.8 + pad * 0.1);
    }

    ASSERT_TRUE (writeWavFile (file.getFullPathName().toStdString(), song));
}

/** The lastOpened stamp of the library row with `checksum`, or empty while there is none. */
juce::String readLastOpened (const juce::String& checksum)
{
    const auto rows = ProgramTestEnvironment::readLibraryRows (checksum);
    return rows.empty() ? juce::String() : rows.front().second;
}

/** Where the parts of the main view lie in the 1600 x 1000 window: the 32 px top bar, the 64 px play bar
    at the bottom, the 51 px right bar at the right of the area above it, the collapsed overview (53 px)
    22 px below the top bar inside margins of 18 and 24 px, and the loop view below the 45 px header. */
const juce::Rectangle<int> playBar { 0, screenHeight - 64, screenWidth, 64 };
const juce::Rectangle<int> rightBar { screenWidth - 51, 32, 51, screenHeight - 32 - 64 };
const juce::Rectangle<int> overview { 18, 32 + 22, screenWidth - 51 - 18 - 24, 53 };
const juce::Rectangle<int> loopView { 18, 32 + 22 + 53 + 45, screenWidth - 51 - 18 - 24, screenHeight - 64 - 24 - (32 + 22 + 53 + 45) };

/** What the pictures show, by pixels. */
struct MainViewPixels
{
    explicit MainViewPixels (juce::Image imageToUse) : image (std::move (imageToUse)) {}

    juce::Colour at (int x, int y) const { return image.getPixelAt (x, y); }

    /** The colour behind the working area: left of the overview. */
    juce::Colour background() const { return at (8, 300); }

    /** The play bar: its rows share one colour at the left edge, other than the working area's. */
    bool showsPlayBarStrip() const
    {
        const auto bar = at (2, playBar.getCentreY());
        for (int y = playBar.getY(); y < playBar.getBottom(); ++y)
            if (! coloursNear (at (2, y), bar, 3))
                return false;
        return ! coloursNear (at (2, playBar.getY() - 1), bar, 3);
    }

    /** The right bar: just inside its left edge (past its 4 px bevel) the column is its own, not the
        working area's background, over the whole height, and the column left of it is the background. */
    bool showsRightBar() const
    {
        int own = 0, rows = 0;
        for (int y = rightBar.getY() + 10; y < rightBar.getBottom() - 10; y += 10, ++rows)
            own += coloursNear (at (rightBar.getX() + 6, y), background(), 2) || ! coloursNear (at (rightBar.getX() - 3, y), background(), 2) ? 0 : 1;
        return own >= rows * 9 / 10;
    }

    /** Columns of `area` whose pixels between `top` and `bottom` (relative) vary, as a drawn waveform's do. */
    double fractionOfVaryingColumns (juce::Rectangle<int> area, int top, int bottom) const
    {
        int varying = 0;
        for (int x = area.getX() + 4; x < area.getRight() - 4; ++x)
        {
            const auto first = at (x, area.getY() + top);
            for (int y = area.getY() + top; y < area.getY() + bottom; ++y)
            {
                if (! coloursNear (at (x, y), first, 16))
                {
                    ++varying;
                    break;
                }
            }
        }
        return varying / (double) (area.getWidth() - 8);
    }

    /** The loop view's middle row: the waveform covers it almost everywhere. */
    double fractionOfWaveformInTheMiddle() const
    {
        int covered = 0;
        const auto y = loopView.getCentreY();
        const auto empty = at (loopView.getX() + 300, loopView.getY() + 100);
        for (int x = loopView.getX() + 60; x < loopView.getRight() - 60; ++x)
            covered += coloursNear (at (x, y), empty, 16) ? 0 : 1;
        return covered / (double) (loopView.getWidth() - 120);
    }

    /** Thin vertical lines in `area` between relative rows `top` and `bottom`: columns that differ from the
        columns two to the left and right in every probed row. Neighbouring columns count once. */
    int countVerticalLines (juce::Rectangle<int> area, int top, int bottom) const
    {
        int lines = 0;
        bool inLine = false;
        for (int x = area.getX() + 3; x < area.getRight() - 3; ++x)
        {
            bool line = true;
            for (int y = area.getY() + top; y < area.getY() + bottom && line; y += 7)
            {
                const auto c = at (x, y);
                line = ! coloursNear (c, at (x - 2, y), 3) && ! coloursNear (c, at (x + 2, y), 3);
            }
            if (line && ! inLine)
                ++lines;
            inLine = line;
        }
        return lines;
    }

    /** Chord labels: the boxes of the chord bar (the loop view's rows 18 .. 62). A box column has the same
        colour near the box's top and bottom edges (rows 20 and 47: above and below the label's text),
        other than above the bar (row 15) and below the boxes (row 53), where the grid shows; boxes are
        runs of at least 20 such columns. */
    int countChordBoxes() const
    {
        const auto top = loopView.getY() + 18;
        int boxes = 0, run = 0;
        for (int x = loopView.getX(); x <= loopView.getRight(); ++x)
        {
            const auto inBox = x < loopView.getRight() && coloursNear (at (x, top + 2), at (x, top + 29), 6)
                               && ! coloursNear (at (x, top + 2), at (x, top + 35), 12) && ! coloursNear (at (x, top + 2), at (x, top - 3), 12);
            if (inBox)
            {
                ++run;
            }
            else
            {
                boxes += run >= 20 ? 1 : 0;
                run = 0;
            }
        }
        return boxes;
    }

    /** The left edge of the loop view: the piano roll's keyboard alternates white and black keys. Counts
        the changes between pixels darker and lighter than the middle of the column's brightness range. */
    int countKeyboardChanges() const
    {
        std::vector<float> brightness;
        for (int y = loopView.getY() + 20; y < loopView.getBottom() - 60; ++y)
        {
            const auto c = at (loopView.getX() + 10, y);
            brightness.push_back (juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) / 255.0f);
        }
        const auto [low, high] = std::minmax_element (brightness.begin(), brightness.end());
        const auto middle = (*low + *high) / 2.0f;
        int changes = 0;
        for (size_t i = 1; i < brightness.size(); ++i)
            changes += (brightness[i] < middle) != (brightness[i - 1] < middle) ? 1 : 0;
        return changes;
    }

    juce::Image image;
};

class MainViewProgram : public ProgramOnScreenFixture<screenWidth, screenHeight>
{
protected:
    /** Settings of a later start in `theme`, with the window filling the screen. */
    void writeSettings (velmora::Lirado::Model::Settings::ColourTheme theme,
                        const std::function<void (velmora::Lirado::Model::Settings&)>& more = {})
    {
        writeSettingsFile ([theme, &more] (auto& settings) {
            if (more)
                more (settings);
            settings.colourTheme = theme;
            settings.newColourTheme = theme;
            settings.lastMainWindowBounds = juce::Rectangle<int> (0, 0, screenWidth, screenHeight);
        });
    }

    /** Writes the drum and chord song into the home (`checksum` takes its checksum) and starts Lirado in
        the dark theme with it; returns the program once the song's library row is written (at most
        90 s), or null. */
    std::unique_ptr<ProgramProcess> startWithTheSongOpen (juce::String& checksum,
                                                          const std::function<void (velmora::Lirado::Model::Settings&)>& moreSettings = {})
    {
        const auto song = environment->getHome().getChildFile ("drums and chords.wav");
        writeDrumAndChordSong (song);
        checksum = velmora::Lirado::AudioFormatReaderFactory::getChecksumOfFile (song);
        writeSettings (velmora::Lirado::Model::Settings::ColourTheme::dark, moreSettings);
        auto lirado = std::make_unique<ProgramProcess> (LIRADO_EXECUTABLE, screen->getName(), juce::StringArray (song.getFullPathName()));

        if (lirado->pid <= 0 || ! pumpMessagesUntil ([&] { return readLastOpened (checksum).isNotEmpty(); }, 90000))
            return nullptr;

        return lirado;
    }

    /** Presses `key` on the program's window. */
    void press (KeySym key)
    {
        XTestFakeMotionEvent (display, -1, screenWidth / 2, screenHeight / 2, CurrentTime);
        XTestFakeKeyEvent (display, XKeysymToKeycode (display, key), True, CurrentTime);
        XTestFakeKeyEvent (display, XKeysymToKeycode (display, key), False, CurrentTime);
        XFlush (display);
    }

    /** Presses `key` with the modifiers held and keeps holding them until `shows` holds (at most 30 s).
        The program can read the modifiers from the server when it handles the key rather than from the
        events before it (JUCE asks the server again once anything has polled the real-time modifiers),
        so modifiers released at once may already be up by then and the key arrives without them.
        Under load a key pressed with Ctrl held has still been seen to go unanswered while the program's
        message loop sat idle (the view showed only once Ctrl was let go), so the key alone is pressed
        again every 5 s while the modifiers stay down; these keys only show a view. */
    bool pressUntil (KeySym key, std::initializer_list<KeySym> modifiers, const std::function<bool()>& shows)
    {
        XTestFakeMotionEvent (display, -1, screenWidth / 2, screenHeight / 2, CurrentTime);
        for (auto modifier : modifiers)
            XTestFakeKeyEvent (display, XKeysymToKeycode (display, modifier), True, CurrentTime);
        auto shown = false;
        for (int attempt = 0; attempt < 6 && ! shown; ++attempt)
        {
            XTestFakeKeyEvent (display, XKeysymToKeycode (display, key), True, CurrentTime);
            XTestFakeKeyEvent (display, XKeysymToKeycode (display, key), False, CurrentTime);
            XFlush (display);
            shown = pumpMessagesUntil (shows, 5000);
        }
        if (! shown)
            savePicture ("main-view-program-key-" + juce::String ((int) key) + "-not-shown.png");
        for (auto modifier : modifiers)
            XTestFakeKeyEvent (display, XKeysymToKeycode (display, modifier), False, CurrentTime);
        XFlush (display);
        return shown;
    }
    /** Presses `key` with `modifiers` held, and lets them go. */
    void pressWith (KeySym key, const std::vector<KeySym>& modifiers)
    {
        XTestFakeMotionEvent (display, -1, screenWidth / 2, screenHeight / 2, CurrentTime);
        for (auto modifier : modifiers)
            XTestFakeKeyEvent (display, XKeysymToKeycode (display, modifier), True, CurrentTime);
        XTestFakeKeyEvent (display, XKeysymToKeycode (display, key), True, CurrentTime);
        XTestFakeKeyEvent (display, XKeysymToKeycode (display, key), False, CurrentTime);
        for (auto modifier : modifiers)
            XTestFakeKeyEvent (display, XKeysymToKeycode (display, modifier), False, CurrentTime);
        XSync (display, False);
    }

    /** Types `text` key by key, with Shift for the characters that need it. */
    void type (const juce::String& text)
    {
        for (auto character : text)
        {
            const auto keysym = character == '/' ? (KeySym) XK_slash : character == ' ' ? (KeySym) XK_space
                                : character == '.' ? (KeySym) XK_period : character == '-' ? (KeySym) XK_minus
                                : character == '_' ? (KeySym) XK_underscore : (KeySym) character;
            const auto code = XKeysymToKeycode (display, keysym);
            int perCode = 0;
            auto* symbols = XGetKeyboardMapping (display, code, 1, &perCode);
            const auto needsShift = symbols != nullptr && perCode > 0 && symbols[0] != keysym;
            if (symbols != nullptr)
                XFree (symbols);
            pressWith (keysym, needsShift ? std::vector<KeySym> { XK_Shift_L } : std::vector<KeySym>());
        }
    }

    /** The shown top-level windows of process `pid` on the test's screen. */
    std::vector<Window> shownWindowsOf (pid_t pid) const
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        std::vector<Window> shown;

        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
            return shown;

        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes (display, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
                continue;

            if (isWindowOfProcess (display, children[i], pid))
                shown.push_back (children[i]);
        }

        if (children != nullptr)
            XFree (children);
        return shown;
    }

    /** Waits until the server's keyboard focus is in `window` (the window itself or one inside it). */
    bool waitForFocusIn (Window window)
    {
        return pumpMessagesUntil ([&] { return lirado::test::isFocusInside (display, [window] (Window w) { return w == window; }); }, 10000);
    }
};

TEST_F (MainViewProgram, ShowsTheAnalysedSongInBothThemes)
{
    const auto song = environment->getHome().getChildFile ("drums and chords.wav");
    writeDrumAndChordSong (song);
    const auto checksum = velmora::Lirado::AudioFormatReaderFactory::getChecksumOfFile (song);
    juce::String opened;

    for (const auto theme : { velmora::Lirado::Model::Settings::ColourTheme::dark, velmora::Lirado::Model::Settings::ColourTheme::light })
    {
        const juce::String suffix = theme == velmora::Lirado::Model::Settings::ColourTheme::dark ? "" : "-light";
        // Each start analyses the song anew, so that both begin in the same view.
        velmora::Lirado::Model::Settings::getApplicationDataDirectory().getChildFile ("Library").deleteRecursively();
        writeSettings (theme);
        ProgramProcess lirado (LIRADO_EXECUTABLE, screen->getName(), juce::StringArray (song.getFullPathName()));
        ASSERT_GT (lirado.pid, 0);

        // The song is open once its library row has been written (again).
        const auto saved = pumpMessagesUntil ([&] {
            const auto stamp = readLastOpened (checksum);
            return stamp.isNotEmpty() && stamp != opened;
        }, 90000);
        if (! saved)
            savePicture ("main-view-program-not-open" + suffix + ".png");
        ASSERT_TRUE (saved) << suffix;
        opened = readLastOpened (checksum);

        // The waveform loop view: beat marks and chord labels come with the analysis.
        const auto analysed = [&] {
            const MainViewPixels pixels (grab());
            return pixels.countChordBoxes() >= 15 && pixels.countVerticalLines (loopView, 70, 110) >= 40;
        };
        EXPECT_TRUE (pumpMessagesUntil (analysed, 30000)) << suffix;
        pumpMessagesFor (500);
        EXPECT_TRUE (savePicture ("main-view-program" + suffix + ".png").existsAsFile());
        {
            const MainViewPixels pixels (grab());
            EXPECT_TRUE (pixels.showsPlayBarStrip()) << suffix;
            EXPECT_FALSE (coloursNear (pixels.at (2, playBar.getY() + 2), pixels.at (2, playBar.getY() - 2), 3)) << "the strip starts 64 px above the bottom" << suffix;
            EXPECT_TRUE (pixels.showsRightBar()) << suffix;
            EXPECT_GT (pixels.fractionOfVaryingColumns (overview, 4, overview.getHeight() - 4), 0.9) << "the overview's waveform" << suffix;
            EXPECT_GT (pixels.fractionOfWaveformInTheMiddle(), 0.9) << "the loop view's waveform, where a drop hint would leave the background" << suffix;
            // 15 bars of 4 beats (and their eighths) in view: the grid's lines below the chord bar.
            EXPECT_GE (pixels.countVerticalLines (loopView, 70, 110), 40) << suffix;
            // A chord per bar: 15 labelled boxes, one at each bar's start.
            EXPECT_EQ (pixels.countChordBoxes(), 15) << suffix;
        }

        // 'p' shows the piano roll and edits notes, 'f' turns the focus on: the keyboard at the loop view's
        // left edge and the focus view at its right.
        press (XK_p);
        pumpMessagesFor (1000);
        press (XK_f);
        const auto focusShown = [&] {
            const MainViewPixels pixels (grab());
            const auto focusArea = loopView.withTrimmedLeft (loopView.getWidth() - 578);
            return pixels.countKeyboardChanges() >= 20 && pixels.fractionOfVaryingColumns (focusArea, 10, focusArea.getHeight() - 10) > 0.5
                   && ! coloursNear (pixels.at (focusArea.getX() - 2, loopView.getCentreY()), pixels.at (focusArea.getX() + 20, loopView.getCentreY()), 3);
        };
        EXPECT_TRUE (pumpMessagesUntil (focusShown, 10000)) << suffix;
        pumpMessagesFor (500);
        EXPECT_TRUE (savePicture ("main-view-program-piano-roll" + suffix + ".png").existsAsFile());
        {
            const MainViewPixels pixels (grab());
            EXPECT_GE (pixels.countKeyboardChanges(), 20) << "the piano roll's keys" << suffix;
            EXPECT_TRUE (pixels.showsPlayBarStrip()) << suffix;
            EXPECT_TRUE (pixels.showsRightBar()) << suffix;
        }

        // Ctrl+',' shows the preferences in place of the main view (no play bar, no right bar), Ctrl+'t'
        // the main view again as it was.
        EXPECT_TRUE (pressUntil (XK_comma, { XK_Control_L }, [&] {
            const MainViewPixels pixels (grab());
            return ! pixels.showsPlayBarStrip() && ! pixels.showsRightBar();
        })) << suffix;
        pumpMessagesFor (500);
        EXPECT_TRUE (savePicture ("main-view-program-preferences" + suffix + ".png").existsAsFile());

        EXPECT_TRUE (pressUntil (XK_t, { XK_Control_L }, [&] {
            const MainViewPixels pixels (grab());
            return pixels.showsPlayBarStrip() && pixels.showsRightBar() && pixels.countKeyboardChanges() >= 20;
        })) << suffix;
        pumpMessagesFor (500);
        EXPECT_TRUE (savePicture ("main-view-program-back" + suffix + ".png").existsAsFile());

        EXPECT_TRUE (lirado.quit()) << suffix;
    }
}

// With no desktop dialog program, the open dialog is a modal window of the program's own: Ctrl+Q pressed
// there ends the program, as it does in the main window.
TEST_F (MainViewProgram, CtrlQPressedInTheOpenDialogQuitsTheProgram)
{
    juce::String checksum;
    const auto program = startWithTheSongOpen (checksum);
    ASSERT_NE (program, nullptr);
    auto& lirado = *program;

    const auto before = shownWindowsOf (lirado.pid);
    const auto beforeDialog = grab();
    ASSERT_FALSE (before.empty());
    Window dialog = 0;
    const auto dialogShown = [&] {
        for (auto window : shownWindowsOf (lirado.pid))
            if (std::find (before.begin(), before.end(), window) == before.end())
                dialog = window;
        return dialog != 0;
    };
    ASSERT_TRUE (pressUntil (XK_o, { XK_Control_L }, dialogShown));
    ASSERT_TRUE (waitForFocusIn (dialog));
    // The picture once the dialog is drawn: a row under its title shows one colour, the dialog's, which is
    // not the colour the main view had there.
    XWindowAttributes placed {};
    ASSERT_NE (XGetWindowAttributes (display, dialog, &placed), 0);
    const auto dialogDrawn = [&] {
        const auto image = grab();
        const auto y = placed.y + 40, left = placed.x + 20;
        if (coloursNear (image.getPixelAt (left, y), beforeDialog.getPixelAt (left, y), 3))
            return false;
        for (int x = left; x < placed.x + placed.width - 20; ++x)
            if (! coloursNear (image.getPixelAt (x, y), image.getPixelAt (left, y), 3))
                return false;
        return true;
    };
    EXPECT_TRUE (pumpMessagesUntil (dialogDrawn, 10000));
    savePicture ("main-view-program-open-dialog.png");

    // Ctrl+Q on the dialog: the program closes the dialog and ends as on any quit.
    const auto ended = pressUntil (XK_q, { XK_Control_L }, [&] { return ! lirado.isRunning(); });
    if (! ended)
        savePicture ("main-view-program-open-dialog-still-running.png");
    ASSERT_TRUE (ended);
    EXPECT_TRUE (WIFEXITED (lirado.getStatus()) && WEXITSTATUS (lirado.getStatus()) == 0) << lirado.getStatus();
}

/** The parts of the key and time page's four up-down editors (key, scale, numerator, denominator), in
    that order: their value labels, or their down buttons. */
std::vector<const ShownComponent*> findEditorParts (const ShownComponents& shown, bool downButtons)
{
    std::vector<const ShownComponent*> parts;
    for (const auto& component : shown.getAll())
    {
        if (! component.liesIn ("SidebarUpDownEditor"))
            continue;
        if (downButtons ? (component.isButton && component.name == "Down") : component.isA ("LabelWithoutTextEditorPopup"))
            parts.push_back (&component);
    }
    return parts;
}

/** The pixels of `area` in which the two pictures differ. */
int countChangedPixels (const juce::Image& before, const juce::Image& after, juce::Rectangle<int> area)
{
    int changed = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            changed += coloursNear (before.getPixelAt (x, y), after.getPixelAt (x, y), 3) ? 0 : 1;
    return changed;
}

// A correction (the time signature 4/4 made 3/4), then the Reset Key & Time question: Ctrl+Z pressed while
// it waits leaves the correction, and Cancel too; asked again, Space and Down (the next smaller step size
// applied to the loop) change neither playback nor the loop, which the overview beside the sidebar shows,
// and Escape closes it. Once no question stands, Space plays again.
TEST_F (MainViewProgram, AResetKeyAndTimeQuestionTakesTheKeys)
{
    juce::String checksum;
    const auto program = startWithTheSongOpen (checksum);
    ASSERT_NE (program, nullptr);
    auto& lirado = *program;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return MainViewPixels (grab()).countChordBoxes() >= 15; }, 30000)) << "not analysed";

    const auto report = environment->getComponentsReport();
    const auto numerator = [&] {
        const auto shown = environment->readShownComponents();
        const auto labels = findEditorParts (shown, false);
        return labels.size() == 4 ? labels[2]->text : juce::String();
    };
    const auto questionShows = [&] { return environment->readShownComponents().getOverlays().contains ("MessageOverlay"); };

    // The key and time page (Alt+E), and the correction: one beat less to the bar.
    ASSERT_TRUE (pressUntil (XK_e, { XK_Alt_L }, [&] { return numerator() == "4"; })) << environment->readShownComponents().describe();
    {
        const auto shown = environment->readShownComponents();
        const auto downButtons = findEditorParts (shown, true);
        ASSERT_EQ (downButtons.size(), 4u) << shown.describe();
        clickCentreOf (display, *downButtons[2]);
    }
    ASSERT_TRUE (pumpMessagesUntil ([&] { return numerator() == "3"; }, 30000)) << environment->readShownComponents().describe();
    pumpMessagesFor (1000);

    // The overview right of the sidebar shows the loop and the play position.
    const auto besideTheSidebar = overview.withTrimmedLeft (260).reduced (0, 2);
    const auto before = grab();

    const auto askToReset = [&] {
        return OverlayAnswerer::clickUntilReceived (display, report, { "ProjectSidebarEditPage", "Reset Key & Time" })
               && pumpMessagesUntil (questionShows, 10000);
    };
    ASSERT_TRUE (askToReset());
    savePicture ("main-view-program-reset-question.png");

    // Ctrl+Z. Ctrl stays down until Cancel has been received after it, so that the program cannot read it
    // as let go before it handles the Z; the answer also comes after the key, so the key has been handled.
    XTestFakeKeyEvent (display, XKeysymToKeycode (display, XK_Control_L), True, CurrentTime);
    XTestFakeKeyEvent (display, XKeysymToKeycode (display, XK_z), True, CurrentTime);
    XTestFakeKeyEvent (display, XKeysymToKeycode (display, XK_z), False, CurrentTime);
    XFlush (display);
    const auto cancelled = OverlayAnswerer::clickUntilReceived (display, report, { "MessageOverlay", "Cancel" });
    XTestFakeKeyEvent (display, XKeysymToKeycode (display, XK_Control_L), False, CurrentTime);
    XFlush (display);
    ASSERT_TRUE (cancelled);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! questionShows(); }, 10000));
    EXPECT_EQ (numerator(), "3") << "the correction was undone behind the question";

    // Asked again: Space and Down, then Escape, which closes the question after them.
    ASSERT_TRUE (askToReset());
    press (XK_space);
    press (XK_Down);
    press (XK_Escape);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! questionShows(); }, 10000)) << "Escape did not close the question";

    const auto after = grab();
    savePicture ("main-view-program-after-the-question.png");
    EXPECT_EQ (countChangedPixels (before, after, besideTheSidebar), 0) << "the loop moved or the song played behind the question";

    // With no question on screen Space plays: the play position moves in the overview.
    press (XK_space);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return countChangedPixels (after, grab(), besideTheSidebar) > 0; }, 10000));
    press (XK_space);

    // The correction is saved as it stands.
    ASSERT_TRUE (lirado.quit());
    const auto rows = ProgramTestEnvironment::readLibraryRows (checksum);
    ASSERT_EQ (rows.size(), 1u);
    const auto document = velmora::Lirado::Model::Settings::getApplicationDataDirectory()
                              .getChildFile ("Library")
                              .getChildFile ("data")
                              .getChildFile (rows.front().first)
                              .getChildFile (velmora::Lirado::StorageNames::projectDocumentFile);
    juce::FileInputStream in (document);
    ASSERT_TRUE (in.openedOk()) << document.getFullPathName();
    const auto read = velmora::Lirado::Model::File::readFromStream (in, std::nullopt);
    ASSERT_EQ (read.status, 0);
    const auto stored = read.tree.getChildWithName ("ANALYSIS").getProperty ("timeSignature");
    EXPECT_EQ (velmora::StoredForm<velmora::MusicTheory::TimeSignature>::fromVar (stored).getNumerator(), 3);
}
/** The stored engine and analysis of the library's song with `checksum`, once the program has ended. */
juce::ValueTree readStoredDocument (const juce::String& checksum)
{
    const auto rows = ProgramTestEnvironment::readLibraryRows (checksum);
    if (rows.size() != 1)
        return {};
    const auto document = velmora::Lirado::Model::Settings::getApplicationDataDirectory()
                              .getChildFile ("Library")
                              .getChildFile ("data")
                              .getChildFile (rows.front().first)
                              .getChildFile (velmora::Lirado::StorageNames::projectDocumentFile);
    juce::FileInputStream in (document);
    if (! in.openedOk())
        return {};
    const auto read = velmora::Lirado::Model::File::readFromStream (in, std::nullopt);
    return read.status == 0 ? read.tree : juce::ValueTree();
}

double storedBpm (const juce::ValueTree& node)
{
    return velmora::StoredForm<velmora::Lirado::Model::Tempo>::fromVar (node.getProperty ("tempo")).getBpm();
}

/** A key of the main view's commands, with the modifiers held for it. */
struct CommandKey
{
    KeySym key;
    std::vector<KeySym> modifiers;
    const char* name;
};

/** The keys that act on the song, its playback and the program in the main view. */
const std::vector<CommandKey> songKeys {
    { XK_z, { XK_Control_L }, "Ctrl+Z" },
    { XK_z, { XK_Control_L, XK_Shift_L }, "Ctrl+Shift+Z" },
    { XK_space, {}, "Space" },
    { XK_Right, {}, "Right" },
    { XK_2, {}, "2" },
    { XK_l, {}, "l" },
    { XK_l, { XK_Shift_L }, "Shift+L" },
    { XK_o, {}, "o" },
    { XK_r, { XK_Control_L }, "Ctrl+R" },
};

// Case by case, a view covers the song: the welcome overlay (reached from help mode's "More Help &
// Tutorials"), the Export lead sheet dialog (closed with Escape), the "Export finished" box after a
// lead-sheet export through the save dialog (answered with Return, and after a second export with
// Escape), the progress overlay of a lead-sheet export whose PDF converter waits for the test, the About
// overlay, the preferences with no field focused, the library view before its search field is clicked,
// and the open dialog of Ctrl+O. The song keys pressed
// there leave the main view as it was (the play bar with tempo, speed and transposition, the overview
// and the loop view with loop and play position, pixel for pixel) and the program running (Ctrl+R starts
// no other); a word typed in the library view stands in its search field or nowhere; a path typed into
// the open dialog stands in its file field and opens with Return, and the song keys pressed while that
// song's loading overlay shows leave it as an open does. Ctrl+Z and Ctrl+Shift+Z each have a step to take:
// the tempo was raised twice and lowered once by its keys before.
TEST_F (MainViewProgram, KeysReachOnlyWhatIsShown)
{
    // The PDF converter of the lead-sheet export: a script that writes its PDF once the test has written a
    // line into its pipe, so that the export's progress overlay shows until then.
    const auto converterPipe = environment->getHome().getChildFile ("converter pipe");
    ASSERT_EQ (::mkfifo (converterPipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto converter = environment->getHome().getChildFile ("held-converter.sh");
    ASSERT_TRUE (converter.replaceWithText ("#!/bin/sh\nread line < '" + converterPipe.getFullPathName() + "'\n"
                                            "for argument; do case \"$argument\" in --output=*) printf '%%PDF-1.4\\n' > \"${argument#--output=}\";; esac; done\n",
                                            false, false, "\n"));
    ASSERT_TRUE (converter.setExecutePermission (true));

    juce::String checksum;
    const auto program = startWithTheSongOpen (checksum, [&] (auto& settings) { settings.chordProApp = converter.getFullPathName(); });
    ASSERT_NE (program, nullptr);
    auto& lirado = *program;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return MainViewPixels (grab()).countChordBoxes() >= 15; }, 30000)) << "not analysed";
    pumpMessagesFor (1000);

    // The song as the keys find it, below the top bar (which names the covering view).
    const auto songArea = juce::Rectangle<int> (0, 32, screenWidth, screenHeight - 32);
    const auto changedSince = [&] (const juce::Image& before) { return countChangedPixels (before, grab(), songArea) > 0; };
    for (int step = 0; step < 3; ++step)
    {
        const auto before = grab();
        pressWith (step < 2 ? XK_l : XK_z, step < 2 ? std::vector<KeySym>() : std::vector<KeySym> { XK_Control_L });
        ASSERT_TRUE (pumpMessagesUntil ([&] { return changedSince (before); }, 10000)) << "step " << step << " of the tempo changed nothing";
    }
    pumpMessagesFor (1000);
    const auto song = grab();
    savePicture ("main-view-program-keys-song.png");

    const auto report = environment->getComponentsReport();
    const auto shown = [&] { return environment->readShownComponents(); };
    const auto mainViewShows = [&] {
        const MainViewPixels pixels (grab());
        return pixels.showsPlayBarStrip() && pixels.showsRightBar() && ! shown().getOverlays().contains ("AboutOverlay");
    };

    struct Case
    {
        const char* name;
        std::function<bool()> show;
        std::function<bool()> close;
        std::vector<CommandKey> keys;
        juce::String word;
    };
    std::vector<CommandKey> keysButSpace;
    for (const auto& key : songKeys)
        if (key.key != XK_space)
            keysButSpace.push_back (key);

    Window dialog = 0;
    std::vector<Window> mainWindows;
    const auto dialogShown = [&] {
        for (auto window : shownWindowsOf (lirado.pid))
            if (std::find (mainWindows.begin(), mainWindows.end(), window) == mainWindows.end())
                dialog = window;
        return dialog != 0;
    };
    const auto openDialog = [&] {
        mainWindows = shownWindowsOf (lirado.pid);
        dialog = 0;
        return pressUntil (XK_o, { XK_Control_L }, dialogShown) && waitForFocusIn (dialog);
    };

    // Clicks the component that `find` picks from the report once it has stood in one place for half a
    // second (menus slide open and entries move as others expand) and a click can reach it.
    const auto clickWhenSettled = [&] (const std::function<const ShownComponent* (const ShownComponents&)>& find, const juce::String& what) {
        std::optional<ShownComponent> last;
        auto since = juce::Time::getMillisecondCounter();
        const auto settled = pumpMessagesUntil ([&] {
            const auto now = shown();
            const auto* found = find (now);
            if (found == nullptr || ! found->isClickable() || ! last.has_value() || found->screenBounds != last->screenBounds)
            {
                last = found != nullptr && found->isClickable() ? std::optional<ShownComponent> (*found) : std::nullopt;
                since = juce::Time::getMillisecondCounter();
                return false;
            }
            return juce::Time::getMillisecondCounter() - since >= 500;
        }, 10000);
        if (! settled)
        {
            ADD_FAILURE() << "no " << what << " to click: " << shown().describe();
            return false;
        }
        clickCentreOf (display, *last);
        return true;
    };
    const auto clickButton = [&] (const juce::String& text, const juce::String& container) {
        return clickWhenSettled ([&] (const ShownComponents& now) { return now.findButton (text, container); }, "button \"" + text + "\"");
    };
    const auto overlayGone = [&] (const char* overlay) {
        return [&, overlay] { return pumpMessagesUntil ([&] { return ! shown().getOverlays().contains (overlay) && mainViewShows(); }, 10000); };
    };
    const auto showsOverlay = [&] (const char* overlay) {
        return pumpMessagesUntil ([&] { return shown().getOverlays().contains (overlay); }, 10000);
    };

    // The welcome overlay as help mode leads to it: the help button, "More Help & Tutorials" in its
    // panel, then the tutorials box at the top of the help overlay.
    const auto showWelcome = [&] {
        const auto* help = shown().findClass ("HelpButton");
        if (help == nullptr)
            return false;
        clickCentreOf (display, *help);
        if (! clickButton ("More Help & Tutorials", {}))
            return false;
        if (! clickWhenSettled ([] (const ShownComponents& now) { return now.findClass ("TutorialsButton"); }, "tutorials box"))
            return false;
        return showsOverlay ("WelcomeOverlay");
    };

    // The Export lead sheet dialog from the export menu of the main view's ellipsis button.
    const auto showExportLeadSheetDialog = [&] {
        const auto* menuButton = shown().findClass ("EllipsisMenuButton");
        if (menuButton == nullptr)
            return false;
        clickCentreOf (display, *menuButton);
        if (! clickButton ("Lead sheet", "EllipsisMenu"))
            return false;
        // Its "Whole song" is the first below it (the MIDI entries have one of that name too).
        const auto wholeSongBelowLeadSheet = [] (const ShownComponents& now) {
            const auto* entry = now.findButton ("Lead sheet", "EllipsisMenu");
            const ShownComponent* below = nullptr;
            for (const auto& component : now.getAll())
                if (entry != nullptr && component.isButton && component.isClickable() && component.liesIn ("EllipsisMenu") && component.text == "Whole song"
                    && component.screenBounds.getY() > entry->screenBounds.getY() && (below == nullptr || component.screenBounds.getY() < below->screenBounds.getY()))
                    below = &component;
            return below;
        };
        return clickWhenSettled (wholeSongBelowLeadSheet, "Whole song entry of the lead sheet") && showsOverlay ("ExportLeadSheetOverlay");
    };

    // The "Export finished" box of a lead-sheet export into the home as `fileName`, without opening the
    // sheet afterwards: the save dialog's file name field is clicked and the name typed there.
    const auto exportLeadSheetAs = [&] (const juce::String& fileName, bool toPdf = false) {
        const auto target = environment->getHome().getChildFile (fileName);
        if (! showExportLeadSheetDialog())
            return false;
        // The toggles in their order: opening afterwards, then converting to PDF.
        const auto toggleAt = [&] (size_t index) {
            const auto now = shown();
            std::vector<ShownComponent> toggles;
            for (const auto& component : now.getAll())
                if (component.liesIn ("ExportLeadSheetOverlay") && component.isA ("SettingsToggleButton"))
                    toggles.push_back (component);
            std::sort (toggles.begin(), toggles.end(), [] (const auto& a, const auto& b) { return a.screenBounds.getY() < b.screenBounds.getY(); });
            return index < toggles.size() ? std::optional<ShownComponent> (toggles[index]) : std::optional<ShownComponent>();
        };
        const auto setToggle = [&] (size_t index, bool on) {
            const auto toggle = toggleAt (index);
            if (! toggle.has_value())
                return false;
            if (toggle->toggledOn != on)
                clickCentreOf (display, *toggle);
            return pumpMessagesUntil ([&] { const auto now = toggleAt (index); return now.has_value() && now->toggledOn == on; }, 10000);
        };
        if (! setToggle (0, false))
            return false;
        if (toPdf && ! setToggle (1, true))
        {
            ADD_FAILURE() << "no PDF toggle: " << shown().describe();
            return false;
        }
        if (! toPdf && toggleAt (1).has_value() && ! setToggle (1, false))
            return false;
        mainWindows = shownWindowsOf (lirado.pid);
        dialog = 0;
        if (! clickButton ("Export", "ExportLeadSheetOverlay") || ! pumpMessagesUntil (dialogShown, 10000) || ! waitForFocusIn (dialog))
            return false;
        const auto nameField = [&] {
            const auto now = shown();
            for (const auto& component : now.getAll())
                if (component.liesIn ("FileBrowserComponent") && component.isA ("TextEditor"))
                    return std::optional<ShownComponent> (component);
            return std::optional<ShownComponent>();
        };
        if (! pumpMessagesUntil ([&] { return nameField().has_value(); }, 10000))
            return false;
        clickCentreOf (display, *nameField());
        pressWith (XK_a, { XK_Control_L });
        type (fileName);
        if (! pumpMessagesUntil ([&] { const auto field = nameField(); return field.has_value() && field->text == fileName; }, 10000))
        {
            savePicture ("main-view-program-keys-save-dialog.png");
            ADD_FAILURE() << "the name stands nowhere in the save dialog: " << shown().describe();
            return false;
        }
        savePicture ("main-view-program-keys-save-dialog.png");
        pressWith (XK_Return, {});
        if (toPdf)
            return pumpMessagesUntil ([&] { return shownWindowsOf (lirado.pid).size() == mainWindows.size() && shown().getOverlays().contains ("ProgressOverlay"); }, 20000);
        return pumpMessagesUntil ([&] {
            return target.existsAsFile() && shownWindowsOf (lirado.pid).size() == mainWindows.size() && shown().showsText ("Export finished", "MessageOverlay");
        }, 20000);
    };
    // Return or Escape answers the box, which goes after the keys.
    const auto answerExportFinished = [&] (KeySym key) {
        return [&, key] {
            pressWith (key, {});
            return pumpMessagesUntil ([&] { return ! shown().showsText ("Export finished", "MessageOverlay") && mainViewShows(); }, 10000);
        };
    };

    const std::vector<Case> cases {
        { "welcome", showWelcome, [&] { pressWith (XK_Escape, {}); return overlayGone ("WelcomeOverlay")(); }, songKeys, {} },
        { "export-lead-sheet-dialog",
          showExportLeadSheetDialog,
          [&] { pressWith (XK_Escape, {}); return overlayGone ("ExportLeadSheetOverlay")(); },
          songKeys, {} },
        { "export-finished-return", [&] { return exportLeadSheetAs ("lead sheet return.cho"); }, answerExportFinished (XK_Return), songKeys, {} },
        { "export-finished-escape", [&] { return exportLeadSheetAs ("lead sheet escape.cho"); }, answerExportFinished (XK_Escape), songKeys, {} },
        { "progress",
          [&] { return exportLeadSheetAs ("lead sheet progress.pdf", true); },
          [&] {
              // The converter goes on once a line stands in its pipe (the pipe opens for writing only
              // while the script waits at its other end); then the box reports the export.
              int pipe = -1;
              if (! pumpMessagesUntil ([&] { return (pipe = ::open (converterPipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK)) >= 0; }, 10000))
                  return false;
              const auto written = ::write (pipe, "go\n", 3) == 3;
              ::close (pipe);
              if (! written || ! pumpMessagesUntil ([&] { return shown().showsText ("Export finished", "MessageOverlay"); }, 20000))
                  return false;
              return answerExportFinished (XK_Return)();
          },
          songKeys, {} },
        { "about",
          [&] {
              const auto* about = shown().findClass ("AboutButton");
              if (about == nullptr)
                  return false;
              clickCentreOf (display, *about);
              return pumpMessagesUntil ([&] { return shown().getOverlays().contains ("AboutOverlay"); }, 10000);
          },
          [&] {
              pressWith (XK_Escape, {});
              return pumpMessagesUntil (mainViewShows, 10000);
          },
          songKeys, {} },
        { "preferences",
          [&] {
              return pressUntil (XK_comma, { XK_Control_L }, [&] {
                  const MainViewPixels pixels (grab());
                  return ! pixels.showsPlayBarStrip() && ! pixels.showsRightBar();
              });
          },
          [&] { return pressUntil (XK_t, { XK_Control_L }, mainViewShows); },
          songKeys, {} },
        { "library",
          [&] {
              // The main menu's entry: its text is a label on it, which lets the click through to the entry.
              ShownComponent entry;
              const auto entryShows = [&] {
                  const auto now = shown();
                  for (const auto& component : now.getAll())
                      if (component.liesIn ("MainMenu") && component.text == "Project history")
                      {
                          if (component.screenBounds != entry.screenBounds)
                          {
                              entry = component;
                              return false;
                          }
                          return true;
                      }
                  return false;
              };
              const auto* menuButton = shown().findClass ("MainMenuButton");
              if (menuButton == nullptr)
                  return false;
              clickCentreOf (display, *menuButton);
              if (! pumpMessagesUntil (entryShows, 10000))
              {
                  savePicture ("main-view-program-keys-no-menu.png");
                  ADD_FAILURE() << "no Project history entry in the menu: " << shown().describe();
                  return false;
              }
              clickCentreOf (display, entry);
              return pumpMessagesUntil ([&] { return shown().findClass ("SearchField") != nullptr && ! shown().getOverlays().contains ("MainMenu"); }, 10000);
          },
          [&] { return pressUntil (XK_t, { XK_Control_L }, mainViewShows); },
          keysButSpace, "lesson" },
        { "open-dialog",
          openDialog,
          [&] {
              pressWith (XK_Escape, {});
              return pumpMessagesUntil ([&] { return shownWindowsOf (lirado.pid).size() == mainWindows.size(); }, 10000) && pumpMessagesUntil (mainViewShows, 10000);
          },
          songKeys, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (c.show()) << c.name << " did not show: " << shown().describe();
        pumpMessagesFor (500);
        savePicture (juce::String ("main-view-program-keys-") + c.name + ".png");

        for (const auto& key : c.keys)
            pressWith (key.key, key.modifiers);
        type (c.word);

        if (c.word.isNotEmpty())
        {
            // The word reaches the search field whole, or nothing of it does.
            const auto searchText = [&] {
                const auto now = shown();
                for (const auto& component : now.getAll())
                    if (component.liesIn ("SearchField") && component.isA ("TextEditor"))
                        return component.text;
                return juce::String();
            };
            pumpMessagesUntil ([&] { return searchText() == c.word; }, 3000);
            const auto typed = searchText();
            EXPECT_TRUE (typed.isEmpty() || typed == c.word) << "the search field holds \"" << typed << "\"";
        }

        // Closing comes after the keys: once the main view shows again, every key has been handled.
        ASSERT_TRUE (c.close()) << c.name << " did not close: " << shown().describe();
        ASSERT_TRUE (lirado.isRunning()) << "the keys behind " << c.name << " ended the program (Ctrl+R restarted it)";
        pumpMessagesFor (1000);
        const auto after = grab();
        const auto changed = countChangedPixels (song, after, songArea);
        if (changed > 0)
            savePicture (juce::String ("main-view-program-keys-") + c.name + "-changed.png");
        EXPECT_EQ (changed, 0) << "the keys behind " << c.name << " changed the song or its playback";
    }

    // A path typed into the open dialog stands in its file field and opens with Return; the song keys
    // pressed while the new song's loading overlay shows leave it as an open does.
    const auto second = environment->getHome().getChildFile ("second song.wav");
    // Longer than the first, so that it is another song, whose analysis the keys meet.
    writeDrumAndChordSong (second, 90.0);
    const auto secondChecksum = velmora::Lirado::AudioFormatReaderFactory::getChecksumOfFile (second);
    ASSERT_TRUE (openDialog());
    type (second.getFullPathName());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return shown().showsText (second.getFullPathName()) || shown().showsText (second.getFileName()); }, 10000))
        << "the typed path stands nowhere: " << shown().describe();
    savePicture ("main-view-program-keys-open-dialog-path.png");
    pressWith (XK_Return, {});
    ASSERT_TRUE (pumpMessagesUntil ([&] { return shown().getOverlays().contains ("LoadingOverlay"); }, 20000)) << "Return opened nothing";
    savePicture ("main-view-program-keys-loading.png");
    for (const auto& key : songKeys)
        pressWith (key.key, key.modifiers);
    const auto stillLoading = shown().getOverlays().contains ("LoadingOverlay");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return readLastOpened (secondChecksum).isNotEmpty(); }, 90000)) << "the second song did not open";
    ASSERT_TRUE (lirado.isRunning()) << "the keys behind the loading overlay ended the program";
    ASSERT_TRUE (lirado.quit());

    EXPECT_TRUE (stillLoading) << "the song had opened before the keys were pressed; the case tells nothing";
    const auto opened = readStoredDocument (secondChecksum);
    ASSERT_TRUE (opened.isValid());
    const auto engine = opened.getChildWithName ("ENGINESTATE");
    EXPECT_EQ ((int) engine.getProperty ("transpose", 0), 0) << "Shift+L transposed the opening song";
    EXPECT_FALSE ((bool) engine.getProperty ("octaveUp", false)) << "'o' put the opening song an octave up";
    EXPECT_NEAR (storedBpm (engine), storedBpm (opened.getChildWithName ("ANALYSIS")), 1.0e-6) << "a speed or tempo key acted on the opening song";

    // The first song keeps the tempo its own keys gave it: two steps up, one undone.
    const auto first = readStoredDocument (checksum);
    ASSERT_TRUE (first.isValid());
    EXPECT_NEAR (storedBpm (first.getChildWithName ("ENGINESTATE")), storedBpm (first.getChildWithName ("ANALYSIS")) + 5.0, 1.0e-6);
    EXPECT_EQ ((int) first.getChildWithName ("ENGINESTATE").getProperty ("transpose", 0), 0);
}
} // namespace
} // namespace lirado::test
