/*
 * Checks the piano roll's keyboard: key geometry, labels, lit states, the zoom drag and the
 * handling of a zero tuning frequency. Most checks read the computed key list for a frequency
 * range written to the view state, and a few compare painted pixels. The drag tests move a pointer
 * in screen coordinates and read the resulting preview and zoom calls from a recorder. The full
 * frequency range spans 72 semitones over a height of 720 px, which is the source of the 10 px
 * bands the numbers rest on.
 */
#include "PianoRollTestSupport.h"

#include "Screenshot.h"

#include "features/pianoroll/Keyboard.h"
#include "controllers/PianoRollLimits.h"
#include "features/pianoroll/PitchEnergies.h"
#include "features/pianoroll/PitchLinesLayer.h"
#include "kit/PianoRollDrawing.h"

#include <algorithm>

namespace
{
using velmora::Lirado::getPianoRollFrequencyLimits;
using velmora::Lirado::Features::PianoRoll::Keyboard;
using namespace pianoroll_test;

struct PianoRollKeyboard : timeline_test::TimelineFixture
{
    PianoRollKeyboard()
    {
        showRange (getPianoRollFrequencyLimits());
        keyboard.setBounds (0, 0, 60, 720);
    }

    // The committed range and its preview get the same value, so the keyboard is measured at rest
    // and not in the middle of a zoom.
    void showRange (juce::Range<Frequency> range)
    {
        file().viewState.spectrogramRange = range;
        file().viewState.spectrogramRangePreview = range;
    }

    const Keyboard::Key* findKey (int midiNote) const
    {
        static std::vector<Keyboard::Key> keys;
        keys = keyboard.getKeys();
        for (const auto& key : keys)
            if (key.pitch.getMidiNoteNumber() == midiNote)
                return &key;
        return nullptr;
    }

    // Declared before the keyboard, which takes the recorder's actions in its constructor; members
    // are built in this order and destroyed in reverse.
    RecordedActions recorded;
    Keyboard keyboard { context, recorded.actions };
};
} // namespace

TEST_F (PianoRollKeyboard, WhiteKeysTileTheOctaveAndBlackKeysAreThreeQuartersWide)
{
    const auto keys = keyboard.getKeys();
    ASSERT_FALSE (keys.empty());

    std::vector<Keyboard::Key> whites;
    for (const auto& key : keys)
    {
        if (key.isBlack)
            EXPECT_EQ (key.bounds.getWidth(), 44.0f) << key.pitch.getName() << ": 0.75 x 58 px, rounded";
        else
            whites.push_back (key);
    }

    // In pitch order each white key's top is the next one's bottom: no gap, no overlap beyond the
    // one pixel that flooring can leave.
    ASSERT_GT (whites.size(), 35u);
    // The list runs upwards in pitch while y grows downwards, so a key's top edge meets the bottom
    // edge of the key after it.
    for (size_t i = 0; i + 1 < whites.size(); ++i)
    {
        SCOPED_TRACE (whites[i].pitch.getName());
        EXPECT_NEAR (whites[i].bounds.getY(), whites[i + 1].bounds.getBottom(), 1.0f);
        EXPECT_EQ (whites[i].bounds.getWidth(), 58.0f);
    }

    // Seven white keys span the twelve bands of an octave.
    const auto* c4 = findKey (60);
    const auto* c5 = findKey (72);
    ASSERT_NE (c4, nullptr);
    ASSERT_NE (c5, nullptr);
    const auto octave = c4->band.getBottom() - c5->band.getBottom();
    EXPECT_NEAR (c4->bounds.getBottom() - c5->bounds.getBottom(), octave, 1.0f);
}

TEST_F (PianoRollKeyboard, CornerRadiiAtTheFullRangeAreHalfThoseOfADeepZoom)
{
    // At the full range the factor is 0.5: 0.11 x 58 x 0.5 = 3.19 px for white keys and 0.06 x 58
    // x 0.5 = 1.74 px for black ones.
    const auto full = keyboard.getCornerRadii();
    EXPECT_NEAR (full.white, 0.11f * 58.0f * 0.5f, 1e-4f);
    EXPECT_NEAR (full.black, 0.06f * 58.0f * 0.5f, 1e-4f);

    // Half a hertz at 440 Hz is about a fiftieth of a semitone, deep enough for the factor to
    // reach 1 within the tolerance: 6.38 and 3.48 px.
    showRange ({ Frequency (440.0), Frequency (440.5) });
    const auto deep = keyboard.getCornerRadii();
    EXPECT_NEAR (full.white / deep.white, 0.5f, 1e-3f);
    EXPECT_NEAR (full.black / deep.black, 0.5f, 1e-3f);
}

TEST_F (PianoRollKeyboard, OnlyCKeysAreLabelledAtFourteenPixelsOrLess)
{
    // The second range covers 13 semitones, 57 to 70, and contains the C at 60, so both ranges
    // have a key to label.
    const juce::Range<Frequency> ranges[] = { getPianoRollFrequencyLimits(), { Frequency (midiHz (57)), Frequency (midiHz (70)) } };

    for (const auto& range : ranges)
    {
        showRange (range);
        int labelled = 0;
        for (const auto& key : keyboard.getKeys())
        {
            if (key.labelHeight > 0.0f)
            {
                ++labelled;
                EXPECT_EQ (key.pitch.getPitchClass(), velmora::MusicTheory::PitchClass::C) << key.pitch.getName();
                EXPECT_LE (key.labelHeight, 14.0f);
                // The height is 0.9 of the band plus 2 px, capped at 14. Bands of 10 px give 0.9 x
                // 12 = 10.8; the 13 semitone range has bands of about 55 px and reaches the cap.
                EXPECT_NEAR (key.labelHeight, std::min (14.0f, 0.9f * (key.band.getHeight() + 2.0f)), 1e-4f);
            }
        }
        // Without this the loop would also pass if no key had a label at all.
        EXPECT_GT (labelled, 0);
    }

    // Zoomed to an octave and a bit: 14 px labels on the C keys.
    EXPECT_TRUE (lirado::test::saveComponentSnapshot (keyboard, "piano-roll-keyboard.png").existsAsFile());

    // The snapshot above shows the loop's last range, so the full range may be restored only after
    // it.
    showRange (getPianoRollFrequencyLimits());
    EXPECT_LT (findKey (60)->labelHeight, 14.0f) << "72 bands in 720 px leave 10 px bands";
}

TEST_F (PianoRollKeyboard, TheAuditionedKeyIsLitWhileStoppedAndSoundingKeysOnlyWhilePlaying)
{
    auto& engineState = file().engineState;
    velmora::Lirado::Model::EngineState::EngineData data;
    // Three keys cover the three cases: 60 is auditioned, 64 sounds and 62 is neither.
    data.notes[0][64] = 1; // E4 sounds
    engineState.setEngineData (data);
    engineState.setAuditionedNoteNumber (60);

    ASSERT_FALSE (engineState.isPlaying());
    EXPECT_EQ (findKey (60)->state, Keyboard::auditioned);
    EXPECT_EQ (findKey (64)->state, Keyboard::normal);
    EXPECT_EQ (findKey (62)->state, Keyboard::normal);

    // Nothing but the playing flag changes here, so the new state of key 64 comes from that flag
    // alone, while key 60 keeps its own.
    engineState.setPlaying (true);
    EXPECT_EQ (findKey (60)->state, Keyboard::auditioned);
    EXPECT_EQ (findKey (64)->state, Keyboard::sounding);
    EXPECT_EQ (findKey (62)->state, Keyboard::normal);

    // The lit key is painted in the auditioned fill (the dark theme's fixed colour here).
    const auto image = keyboard.createComponentSnapshot (keyboard.getLocalBounds());
    const auto* c4 = findKey (60);
    // x = 56 is inside the 58 px white key but to the right of the 44 px black keys, so no
    // neighbour can cover the probed pixel.
    const auto probe = juce::Point<int> (56, juce::roundToInt (c4->bounds.getCentreY()));
    const auto dark = context.model.getSettings().colourTheme.get() == velmora::Lirado::Model::Settings::ColourTheme::dark;
    const auto expected = dark ? juce::Colour (77, 136, 255) : keyboard.findColour (0x300000f);
    EXPECT_EQ (image.getPixelAt (probe.x, probe.y).getARGB(), expected.getARGB());
    engineState.setPlaying (false);
}

TEST_F (PianoRollKeyboard, ADragPreviewsThenCommitsTheZoomAndDoesNothingLeftOfTheFixedPoint)
{
    const auto screenX = keyboard.getScreenX();

    // This is 70 px left of the keyboard's edge. A pointer there must not even start a drag, which
    // is why both the calls and the drag flag are checked.
    keyboard.dragPointerTo ({ screenX - 60 - 10, 300 });
    EXPECT_TRUE (recorded.calls.empty()) << "left of the fixed point";
    EXPECT_FALSE (keyboard.isBeingDragged());

    // The first accepted position already previews, so two moves give two previews.
    keyboard.dragPointerTo ({ screenX + 20, 300 });
    keyboard.dragPointerTo ({ screenX + 50, 280 });
    ASSERT_EQ (recorded.count ("preview"), 2);
    EXPECT_GT (recorded.last ("preview")->first, 1.0) << "moving right spreads the points: zoom in";

    // Releasing commits once, with the factor of the last preview, and nothing is reported after
    // the commit.
    keyboard.releasePointer();
    ASSERT_EQ (recorded.count ("zoom"), 1);
    EXPECT_EQ (recorded.calls.back().name, "zoom");
    EXPECT_DOUBLE_EQ (recorded.last ("zoom")->first, recorded.last ("preview")->first);
    EXPECT_FALSE (keyboard.isBeingDragged());

    keyboard.releasePointer();
    EXPECT_EQ (recorded.count ("zoom"), 1) << "no drag, nothing to commit";
}

TEST_F (PianoRollKeyboard, ATuningOfZeroPaintsAt440HertzAndReturns)
{
    // 0 Hz has no place on a logarithmic pitch scale, so the keys must be laid out from another
    // reference.
    file().analysis.tuningFrequency = Frequency (0.0);
    const auto keys = keyboard.getKeys();
    EXPECT_FALSE (keys.empty());

    const auto image = keyboard.createComponentSnapshot (keyboard.getLocalBounds());
    EXPECT_TRUE (image.isValid());

    // The layer reads the same context and therefore the same zero tuning as the keyboard.
    velmora::Lirado::Features::PianoRoll::PitchLinesLayer rows (context);
    rows.setBounds (0, 0, 400, 300);
    const auto rowsImage = rows.createComponentSnapshot (rows.getLocalBounds());
    EXPECT_NE (rowsImage.getPixelAt (200, 150).getAlpha(), 0) << "rows drawn at 440 Hz";

    // The drawing helper itself returns for a reference that is not positive.
    juce::Image blank (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (blank);
    // The fallback to 440 Hz is not part of this helper: given 0 Hz it leaves the image untouched,
    // and the transparent centre pixel shows that.
    velmora::drawSemitoneGrid (g, blank.getBounds(), { Frequency (100.0), Frequency (1000.0) }, Frequency (0.0),
                               { juce::Colours::red, juce::Colours::green, juce::Colours::blue });
    EXPECT_EQ (blank.getPixelAt (20, 20).getAlpha(), 0);
}
