// Lirado as a program on a screen of its own (1600 x 1000): started with a generated song on its command
// line, it opens and analyses the song and shows the assembled main view: play bar, right bar, overview,
// waveform with beat marks and chord labels, and after 'p' and 'f' the piano roll with the focus view.
// Ctrl+',' shows the preferences and Ctrl+'t' the main view again. Each picture is written to the test
// output folder, in the dark and the light theme.
#include "MessagePump.h"
#include "PrivateDisplay.h"
#include "ProgramFixture.h"
#include "Screenshot.h"

#include "app/Appearance/ColourScheme.h"
#include "model/AudioFormatReaderFactory.h"
#include "model/Model.h"

#include <sqlite3.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace lirado::test
{
namespace
{
constexpr int screenWidth = 1600, screenHeight = 1000;

/** Writes 30 s of a four-chord song at 120 bpm in 4/4 into `file` (stereo, 44.1 kHz, 16 bit): C, Am, F
    and G, one bar (2 s) each, as a bass note with a three-note pad, over a kick on beats one and three, a
    snare on two and four and a hi-hat on every eighth. */
void writeDrumAndChordSong (const juce::File& file)
{
    constexpr double rate = 44100.0, secondsPerBeat = 0.5, twoPi = juce::MathConstants<double>::twoPi;
    const int length = (int) (rate * 30.0);
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();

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
        buffer.setSample (0, i, (float) (mix * 0.9));
        buffer.setSample (1, i, (float) (mix * 0.8 + pad * 0.1));
    }

    file.deleteFile();
    auto out = file.createOutputStream();
    ASSERT_NE (out, nullptr);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), rate, 2, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    out.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, length));
}

/** The lastOpened stamp of the library row with `checksum`, or empty while there is none. */
juce::String readLastOpened (const juce::String& checksum)
{
    juce::String stamp;
    const auto file = velmora::Lirado::Model::Settings::getApplicationDataDirectory().getChildFile ("Library/Lirado.library");
    sqlite3* db = nullptr;

    if (file.existsAsFile() && sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        sqlite3_busy_timeout (db, 200);
        sqlite3_stmt* statement = nullptr;

        if (sqlite3_prepare_v2 (db, "SELECT lastOpened FROM library WHERE fileChecksum = ?1;", -1, &statement, nullptr) == SQLITE_OK)
        {
            sqlite3_bind_text (statement, 1, checksum.toRawUTF8(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step (statement) == SQLITE_ROW)
                stamp = juce::String::fromUTF8 ((const char*) sqlite3_column_text (statement, 0));
            sqlite3_finalize (statement);
        }
    }

    sqlite3_close (db);
    return stamp;
}

/** Lirado started on `display` with `arguments`. */
class Program
{
public:
    Program (const juce::String& display, const juce::StringArray& arguments)
    {
        std::vector<std::string> strings { LIRADO_EXECUTABLE };
        for (const auto& argument : arguments)
            strings.push_back (argument.toStdString());

        std::vector<char*> argv;
        for (auto& s : strings)
            argv.push_back (s.data());
        argv.push_back (nullptr);

        // The environment as it is, with the display replaced.
        std::vector<std::string> variables;
        for (auto** variable = environ; *variable != nullptr; ++variable)
            if (std::strncmp (*variable, "DISPLAY=", 8) != 0)
                variables.emplace_back (*variable);
        variables.push_back ("DISPLAY=" + display.toStdString());

        std::vector<char*> envp;
        for (auto& v : variables)
            envp.push_back (v.data());
        envp.push_back (nullptr);

        if (posix_spawn (&pid, LIRADO_EXECUTABLE, nullptr, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
    }

    ~Program()
    {
        if (pid > 0 && ! exited)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    /** Ends the program with SIGTERM (it saves and quits as on a close request); true when it ended with 0. */
    bool quit()
    {
        ::kill (pid, SIGTERM);
        int status = 0;
        exited = pumpMessagesUntil ([&] { return ::waitpid (pid, &status, WNOHANG) == pid; }, 20000);
        return exited && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    pid_t pid = -1;

private:
    bool exited = false;
};

/** The colours of `theme` (0 light, 1 dark) by colour id, as the program applies them. */
juce::Colour themeColour (int theme, int colourId)
{
    juce::LookAndFeel_V4 lookAndFeel;
    velmora::Lirado::Appearance::applyColourScheme (theme, lookAndFeel);
    return lookAndFeel.findColour (colourId);
}

bool isNear (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** The number of pixels of `area` of `image` that differ (by more than 24 in a channel) from `background`. */
int countDiffering (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += isNear (image.getPixelAt (x, y), background, 24) ? 0 : 1;
    return count;
}

class MainViewProgram : public ProgramFixture
{
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (HasFatalFailure())
            return;

        screen = std::make_unique<PrivateDisplay> (screenWidth, screenHeight);
        ASSERT_TRUE (screen->isReady()) << screen->getError();
        display = XOpenDisplay (screen->getName().toRawUTF8());
        ASSERT_NE (display, nullptr);
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        ASSERT_TRUE (XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor));
    }

    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay (display);
        screen.reset();
        ProgramFixture::TearDown();
    }

    /** Settings of a later start in `theme`, with the window filling the screen. */
    void writeSettings (velmora::Lirado::Model::Settings::ColourTheme theme)
    {
        writeSettingsFile ([theme] (auto& settings) {
            settings.colourTheme = theme;
            settings.newColourTheme = theme;
            settings.lastMainWindowBounds = juce::Rectangle<int> (0, 0, screenWidth, screenHeight);
        });
    }

    juce::Image grab() const { return grabScreen (screen->getName()); }

    juce::File savePicture (const juce::String& name) const { return writePng (grab(), name); }

    /** Presses `key` with the modifiers held, on the program's window. */
    void press (KeySym key, std::initializer_list<KeySym> modifiers = {})
    {
        XTestFakeMotionEvent (display, -1, screenWidth / 2, screenHeight / 2, CurrentTime);
        for (auto modifier : modifiers)
            XTestFakeKeyEvent (display, XKeysymToKeycode (display, modifier), True, CurrentTime);
        XTestFakeKeyEvent (display, XKeysymToKeycode (display, key), True, CurrentTime);
        XTestFakeKeyEvent (display, XKeysymToKeycode (display, key), False, CurrentTime);
        for (auto modifier : modifiers)
            XTestFakeKeyEvent (display, XKeysymToKeycode (display, modifier), False, CurrentTime);
        XFlush (display);
    }

    std::unique_ptr<PrivateDisplay> screen;
    Display* display = nullptr;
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
        Program lirado (screen->getName(), juce::StringArray (song.getFullPathName()));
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
        pumpMessagesFor (3000);

        EXPECT_TRUE (savePicture ("main-view-program" + suffix + ".png").existsAsFile());

        press (XK_p);
        pumpMessagesFor (1000);
        press (XK_f);
        pumpMessagesFor (2000);
        EXPECT_TRUE (savePicture ("main-view-program-piano-roll" + suffix + ".png").existsAsFile());

        press (XK_comma, { XK_Control_L });
        pumpMessagesFor (1500);
        EXPECT_TRUE (savePicture ("main-view-program-preferences" + suffix + ".png").existsAsFile());

        press (XK_t, { XK_Control_L });
        pumpMessagesFor (1500);
        EXPECT_TRUE (savePicture ("main-view-program-back" + suffix + ".png").existsAsFile());

        EXPECT_TRUE (lirado.quit()) << suffix;
    }
}
} // namespace
} // namespace lirado::test
