/*
 * Renders keyboard, pitch rows and spectrogram together at 1920 x 1080, saves the picture and
 * probes pixels in the reloaded file. The song's analysis is replaced by a made-up arpeggio, so
 * the place of each bar can be worked out by hand. Ranges, previews, theme and auditioned note are
 * set before the components are built.
 */
#include "PianoRollTestSupport.h"

#include "MessagePump.h"
#include "Screenshot.h"
#include "features/pianoroll/Keyboard.h"
#include "features/pianoroll/PitchLinesLayer.h"
#include "features/pianoroll/ZoomBoundsSpectrogramView.h"

namespace
{
using namespace velmora::Lirado::Features::PianoRoll;
using namespace pianoroll_test;

/** The piano roll as its content will stack it: keyboard on the left, pitch rows behind the
    spectrogram. */
class PianoRollPicture : public juce::Component
{
public:
    PianoRollPicture (velmora::ApplicationContext& context, juce::ThreadPool& pool, PianoRollActions& actions)
        : keyboard (context, actions), rows (context), spectrogram (context, pool, actions)
    {
        addAndMakeVisible (keyboard);
        // Later children paint over earlier ones, so the rows must be added before the spectrogram
        // to lie behind it.
        addAndMakeVisible (rows);
        addAndMakeVisible (spectrogram);
    }

    void paint (juce::Graphics& g) override { g.fillAll (findColour (0x3000000)); }

    void resized() override
    {
        auto area = getLocalBounds();
        keyboard.setBounds (area.removeFromLeft (64));
        // Rows and spectrogram share the same bounds, which keeps a bar aligned with its pitch
        // row.
        rows.setBounds (area);
        spectrogram.setBounds (area);
    }

    Keyboard keyboard;
    PitchLinesLayer rows;
    ZoomBoundsSpectrogramView spectrogram;
};
} // namespace

TEST (PianoRollScreenshot, PitchRowsALitKeyAndAnArpeggioOnTheCEAndGRows)
{
    timeline_test::TestContext context;
    lirado::test::openTestSong (context.model);
    auto& file = context.model.getFile();

    // A C major arpeggio, C4 E4 G4 C5, half a second each, struck and decaying, with two weaker
    // overtones; 20 frames per second.
    std::vector<velmora::Lirado::Model::TimedIndexSet> frames;
    const int notes[] = { 60, 64, 67, 72 };
    for (int frame = 0; frame < 1200; ++frame)
    {
        const auto root = static_cast<float> (midiHz (notes[(frame / 10) % 4]));
        // The level restarts at 3.0 with each note and falls to about 0.23 by its tenth frame.
        const auto level = 3.0f * std::pow (0.75f, static_cast<float> (frame % 10));
        frames.push_back (makeFrame (frame * 0.05, 0.05, { root, root * 2.0f, root * 3.0f }, { level, 0.45f * level, 0.2f * level }));
    }
    file.analysis.spectrogram = std::move (frames);
    context.model.getSettings().colourTheme = velmora::Lirado::Model::Settings::ColourTheme::light;

    const juce::Range<Frequency> range (Frequency (midiHz (48)), Frequency (midiHz (84)));
    file.viewState.spectrogramRange = range;
    file.viewState.spectrogramRangePreview = range;
    // The arpeggio repeats every 2 s, so the view opens on a C4: frame 160 gives (160 / 10) % 4 =
    // 0.
    file.viewState.zoomBounds = { juce::RelativeTime (8.0), juce::RelativeTime (12.0) };
    file.viewState.zoomBoundsPreview = file.viewState.zoomBounds.get();
    file.engineState.setAuditionedNoteNumber (64);

    juce::ThreadPool pool (1);
    RecordedActions recorded;
    PianoRollPicture picture (context, pool, recorded.actions);
    picture.setBounds (0, 0, 1920, 1080);

    const auto saved = lirado::test::saveComponentSnapshot (picture, "piano-roll.png");
    ASSERT_TRUE (saved.existsAsFile());
    const auto image = juce::ImageFileFormat::loadFrom (saved);
    ASSERT_EQ (image.getWidth(), 1920);
    ASSERT_EQ (image.getHeight(), 1080);

    // Bars of each arpeggio note sit on their row's centre: y = 1080 (1 - (n - 48) / 36).
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (notes[i]);
        const auto y = juce::roundToInt (1080.0 * (1.0 - (notes[i] - 48) / 36.0));
        // The middle of each note's half second, right of the 64 px keyboard. C4 is probed at x =
        // 64 + 0.25 / 4 x 1856 = 180; E4 has y = 600. Rows are 30 px high, so 15 px up is the
        // border to the next row.
        const auto x = 64 + juce::roundToInt ((i * 0.5 + 0.25) / 4.0 * 1856.0);
        EXPECT_NE (image.getPixelAt (x, y), image.getPixelAt (x, y - 15)) << "a bar on its row, not between rows";
    }

    // The auditioned key E4 is lit.
    const auto eRow = juce::roundToInt (1080.0 * (1.0 - (64 - 48) / 36.0));
    const auto lit = picture.keyboard.findColour (0x300000f);
    EXPECT_EQ (image.getPixelAt (56, eRow).getARGB(), lit.getARGB());
    // Interrupts remaining jobs and waits up to 10 s for them while the picture still exists.
    pool.removeAllJobs (true, 10000);
}
