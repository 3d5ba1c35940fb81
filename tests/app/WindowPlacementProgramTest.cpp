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

namespace lirado::test
{
namespace
{
constexpr const char* windowManager = "/usr/bin/openbox";

class WindowPlacementProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! juce::File (windowManager).existsAsFile())
            GTEST_SKIP() << "needs the openbox window manager";

        root = createUniqueTemporaryFolder ("lirado-window-placement");
        ASSERT_TRUE (root.getChildFile ("home").createDirectory());
        usePrivateHome (root.getChildFile ("home"), root.getChildFile ("run"));
        environment = std::make_unique<ProgramTestEnvironment> (root.getChildFile ("home"));
        ASSERT_TRUE (environment->isReady()) << environment->getAudioServer().getOutput();
        ASSERT_TRUE (environment->writeSettingsFile ([] (auto& settings) { settings.lastMainWindowBounds = juce::Rectangle<int> (150, 120, 1240, 720); }));

        screen = std::make_unique<PrivateDisplay> (1600, 1000);
        ASSERT_TRUE (screen->isReady()) << screen->getError();
        manager = std::make_unique<ProgramProcess> (windowManager, screen->getName(), juce::StringArray());
        ASSERT_GT (manager->pid, 0);
    }

    void TearDown() override
    {
        manager.reset();
        screen.reset();
        environment.reset();

        if (root != juce::File())
            root.deleteRecursively();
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

    juce::File root;
    std::unique_ptr<ProgramTestEnvironment> environment;
    std::unique_ptr<PrivateDisplay> screen;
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
} // namespace
} // namespace lirado::test
