/*
 * Computes and paints the piano keys for the previewed pitch range, and turns mouse drags into
 * zooms of that range. getKeys derives geometry and lighting from the view state, the tuning and
 * the engine state at each paint, so the listeners in Impl mostly just ask for a repaint. A drag
 * goes through dragPointerTo, which poses as a two-finger pinch and sends a preview to the
 * actions; releasePointer then ends the gesture and commits the last scale and offset.
 * constrainDrag lets the same actions limit the gesture's vertical values.
 */
#include "Keyboard.h"

#include "PitchEnergies.h"
#include "controllers/PianoRollLimits.h"
#include "kit/PianoRollDrawing.h"
#include "model/Model.h"
#include "model/ModelPropertyListener.h"
#include "musictheory/PitchConversion.h"

#include <array>
#include <cmath>

namespace velmora::Lirado::Features::PianoRoll
{
using MusicTheory::Frequency;

namespace
{
/** Scheme colour ids used by the keyboard in the light theme. */
namespace Ids
{
// Some ids serve a second purpose in makePalette: blackSounding also colours the top line of black
// keys, and blackAuditioned the bottom line of an auditioned white key. Changing one scheme colour
// can therefore alter several parts.
constexpr int blackFill = 0x3000000, blackBottomLine = 0x3000001, blackSounding = 0x3000002, blackAuditionedBottomLine = 0x3000009,
              blackAuditioned = 0x300000a, text = 0x300000d, whiteAuditioned = 0x300000f, whiteAuditionedTopLine = 0x3000012,
              whiteBottomLine = 0x3000014, whiteFill = 0x300001c, whiteTopLine = 0x300001d, whiteSounding = 0x3000020;
}

// The fills are indexed by KeyState: normal, auditioned, sounding. The line pairs hold the usual
// colour first and the auditioned one second; a sounding key uses the usual lines.
struct KeyColours
{
    std::array<juce::Colour, 3> fill;
    std::array<juce::Colour, 2> topLine;
    std::array<juce::Colour, 2> bottomLine;
};

struct Palette
{
    KeyColours white, black;
};

/** Each channel moved towards 255: c' = 255 - (255 - c) / 1.4. */
juce::Colour brightened (juce::Colour colour)
{
    // For example 89 becomes 255 - 166 / 1.4 = 136.4, so 136. Results run from 73 (for 0) to 255,
    // so the cast cannot overflow.
    const auto channel = [] (juce::uint8 c) { return static_cast<juce::uint8> (juce::roundToInt (255.0 - (255.0 - c) / 1.4)); };
    return juce::Colour (channel (colour.getRed()), channel (colour.getGreen()), channel (colour.getBlue()), colour.getAlpha());
}

Palette makePalette (const juce::Component& keyboard, bool dark)
{
    // The dark theme uses fixed colours, while the light one asks the component for its scheme
    // colours. The order of the values must follow the fields of Palette and KeyColours.
    if (dark)
    {
        return { { { juce::Colour (163, 171, 191), juce::Colour (77, 136, 255), brightened (juce::Colour (89, 101, 128)) },
                   { juce::Colour (184, 194, 217), juce::Colour (115, 161, 255) },
                   { juce::Colour (141, 148, 166), juce::Colour (46, 90, 175) } },
                 { { juce::Colour (62, 71, 89), juce::Colour (61, 109, 204), juce::Colour (89, 101, 128) },
                   { juce::Colour (80, 92, 115), juce::Colour (69, 122, 230) },
                   { juce::Colour (45, 51, 64), juce::Colour (54, 95, 179) } } };
    }

    const auto c = [&keyboard] (int id) { return keyboard.findColour (id); };
    return { { { c (Ids::whiteFill), c (Ids::whiteAuditioned), brightened (c (Ids::whiteSounding)) },
               { c (Ids::whiteTopLine), c (Ids::whiteAuditionedTopLine) },
               { c (Ids::whiteBottomLine), c (Ids::blackAuditioned) } },
             { { c (Ids::blackFill), c (Ids::blackAuditioned), c (Ids::blackSounding) },
               { c (Ids::blackSounding), c (Ids::text) },
               { c (Ids::blackBottomLine), c (Ids::blackAuditionedBottomLine) } } };
}

/** How far a white key reaches beyond its own band, in bands, upward and downward, by letter
    C D E F G A B: the seven white keys of an octave tile its twelve bands. */
std::pair<float, float> getWhiteKeyExtension (int semitone)
{
    // C, D and E share five bands, so each is 5/3 of a band high; F, G, A and B share seven at 7/4
    // each. The two parts that meet in a black key's band add up to one: F reaches 0.75 up into F
    // sharp and G 0.25 down. The default case is B.
    switch (semitone)
    {
        case 0: return { 2.0f / 3.0f, 0.0f };
        case 2: return { 1.0f / 3.0f, 1.0f / 3.0f };
        case 4: return { 0.0f, 2.0f / 3.0f };
        case 5: return { 0.75f, 0.0f };
        case 7: return { 0.5f, 0.25f };
        case 9: return { 0.25f, 0.5f };
        default: return { 0.0f, 0.75f };
    }
}

/** Rounded to the nearest integer, halves away from zero. */
float roundAway (float value)
{
    return std::round (value);
}
} // namespace

//==============================================================================
class Keyboard::Impl final : public juce::MouseListener,
                             public velmora::ModelPropertyListener,
                             public Model::EngineState::Listener
{
public:
    Impl (Keyboard& keyboardToUse, velmora::ApplicationContext& application, PianoRollActions& actionsToUse)
        : keyboard (keyboardToUse), model (application.getModel()), file (model.getFile()), actions (actionsToUse)
    {
        keyboard.addMouseListener (this, true);
        file.engineState.addListener (this);
        // The preview range is the one getKeys draws, and it changes during a zoom gesture before
        // the range itself is committed.
        listenTo (file.viewState.spectrogramRange, file.viewState.spectrogramRangePreview);
    }

    // The registrations hold plain pointers to this object, so they are taken back here. The
    // keyboard is still a valid component at this point, because its base classes are destroyed
    // after its members.
    ~Impl() override
    {
        file.engineState.removeListener (this);
        keyboard.removeMouseListener (this);
    }

    void mouseDrag (const juce::MouseEvent& event) override { keyboard.dragPointerTo (event.getScreenPosition()); }
    void mouseUp (const juce::MouseEvent&) override { keyboard.releasePointer(); }

    void modelPropertyChanged (velmora::ModelPropertySpec&) override { keyboard.repaint(); }
    void auditionedNoteChanged (int) override { keyboard.repaint(); }

    void engineDataChanged (const Model::EngineState::EngineData& data) override
    {
        // The copy stays until the next engine data arrives; getKeys ignores it while the engine
        // is not playing, so old notes do not keep keys lit.
        soundingNotes = data.notes[0];
        keyboard.repaint();
    }

    Keyboard& keyboard;
    Model::Model& model;
    Model::File& file;
    PianoRollActions& actions;
    std::array<juce::uint8, 128> soundingNotes {};
};

//==============================================================================
Keyboard::Keyboard (velmora::ApplicationContext& application, PianoRollActions& actions)
    : ComponentWithAnimatableDragOffset (followVertical | followHorizontal | zoomVertical, true, true),
      impl (std::make_unique<Impl> (*this, application, actions))
{
    setMouseCursor (createZoomCursor());
}

Keyboard::~Keyboard() = default;

Keyboard::CornerRadii Keyboard::getCornerRadii() const
{
    const auto range = impl->file.viewState.spectrogramRangePreview.get();
    const auto full = getPianoRollFrequencyLimits();
    // Runs from 0.5 with the full range shown towards 1 as the range narrows. With keys 52 px
    // wide, the full range gives radii of 2.86 and 1.56 px. The spans are in hertz, so an octave
    // high up weighs more than a low one.
    const auto zoom = 1.0 - 0.5 * (range.getEnd().getHz() - range.getStart().getHz()) / (full.getEnd().getHz() - full.getStart().getHz());
    const auto keyWidth = static_cast<double> (getWidth() - 2);
    return { static_cast<float> (0.11 * keyWidth * zoom), static_cast<float> (0.06 * keyWidth * zoom) };
}

// Walks the notes upward from C1, places each one by its frequency under the current tuning, and
// keeps those that overlap the component. White and black keys come out mixed in pitch order, so
// paint has to separate them.
std::vector<Keyboard::Key> Keyboard::getKeys() const
{
    std::vector<Key> keys;
    const auto range = impl->file.viewState.spectrogramRangePreview.get();
    const FrequencyRange drawn { range.getStart(), range.getEnd() };

    // The comparisons are negated so that a NaN bound also ends here. An unusable range yields no
    // keys.
    if (! (drawn.low.getHz() > 0.0) || ! (drawn.high > drawn.low) || ! std::isfinite (drawn.high.getHz()))
        return keys;

    const auto tuning = getDrawableTuning (impl->file.analysis.tuningFrequency.get());
    const auto radii = getCornerRadii();
    const auto keyWidth = static_cast<float> (getWidth() - 2);
    const auto area = getLocalBounds();
    // The factor is about 1.0293, so the band of a 440 Hz key runs from 427.5 to 452.9 Hz. The
    // upper limit of one semitone is the lower limit of the next, so bands meet without gaps.
    const auto quarterTone = std::pow (2.0, 50.0 / 1200.0);
    const auto auditionedNote = impl->file.engineState.getAuditionedNoteNumber();
    const auto playing = impl->file.engineState.isPlaying();

    // MIDI note 24 is C1; the last octave that can start below the top of the range is C9 (120).
    for (int octaveStart = 24; octaveStart <= 120 && MusicTheory::midiNoteNumberToPitch (octaveStart).getFrequency (tuning) < drawn.high;
         octaveStart += 12)
    {
        // The limit of 127 cuts the octave starting at 120 after eight notes, and keeps the note
        // number a valid index into soundingNotes.
        for (int semitone = 0; semitone < 12 && octaveStart + semitone <= 127; ++semitone)
        {
            const auto noteNumber = octaveStart + semitone;
            Key key;
            key.pitch = MusicTheory::midiNoteNumberToPitch (noteNumber);
            key.isBlack = key.pitch.getPitchClass().getAccidental() != 0;

            const auto frequency = key.pitch.getFrequency (tuning);
            // The higher frequency gives the top edge because y grows downward.
            const auto top = yOfFrequencyExact (frequency * quarterTone, area, drawn);
            const auto bottom = yOfFrequencyExact (frequency / quarterTone, area, drawn);
            const auto bandHeight = bottom - top;
            key.band = { 0.0f, top, keyWidth, bandHeight };

            if (key.isBlack)
            {
                // A black key covers just its own band and three quarters of the key width: 39 px
                // of 52.
                key.bounds = { 0.0f, roundAway (top), roundAway (0.75f * keyWidth), roundAway (bandHeight) };
            }
            else
            {
                const auto [up, down] = getWhiteKeyExtension (semitone);
                // Both edges are rounded and the height follows from them; edges at 10.4 and 27.6
                // give 10 and 27, so 17 px. Rounding the height separately could open a gap or an
                // overlap at the next key.
                const auto keyTop = std::floor (top - up * bandHeight);
                const auto keyBottom = std::floor (bottom + down * bandHeight);
                key.bounds = { 0.0f, keyTop, roundAway (keyWidth), keyBottom - keyTop };
            }

            const auto radius = key.isBlack ? radii.black : radii.white;
            // The four flags stand for top left, top right, bottom left and bottom right.
            key.outline.addRoundedRectangle (key.bounds.getX(), key.bounds.getY(), key.bounds.getWidth(), key.bounds.getHeight(), radius, radius,
                                             false, true, false, true);

            // Auditioning wins over sounding and shows even while the song is stopped.
            if (noteNumber == auditionedNote)
                key.state = auditioned;
            else if (playing && impl->soundingNotes[static_cast<size_t> (noteNumber)] != 0)
                key.state = sounding;

            // The extra 2 px match the label box in paint, which starts 2 px above the band. A
            // band of 10 px gives a font height of 10.8; from about 13.6 px on, the cap of 14
            // applies.
            if (semitone == 0)
                key.labelHeight = juce::jmin (14.0f, 0.9f * (bandHeight + 2.0f));

            // The loop starts at C1 whatever the range is, so keys wholly above or below the
            // component are dropped here.
            if (key.bounds.getY() < static_cast<float> (getHeight()) && key.bounds.getBottom() > 0.0f)
                keys.push_back (std::move (key));
        }
    }

    return keys;
}

void Keyboard::paint (juce::Graphics& g)
{
    if (isBeingDragged())
    {
        ComponentWithAnimatableDragOffset::paint (g);
        return;
    }

    const auto keys = getKeys();
    const auto radii = getCornerRadii();
    const auto palette = makePalette (*this, impl->model.getSettings().colourTheme.get() == Model::Settings::ColourTheme::dark);
    const auto keyWidth = static_cast<float> (getWidth() - 2);

    // Strokes a faint edge around the white keys, on outlines stretched by 1 px in width. It comes
    // before the fills, which cover the inner part of the stroke.
    g.setColour (juce::Colours::black.withAlpha (0.15f));
    for (const auto& key : keys)
        if (! key.isBlack)
            g.strokePath (key.outline, juce::PathStrokeType (1.0f),
                          key.outline.getTransformToScaleToFit (key.bounds.withWidth (key.bounds.getWidth() + 1.0f), false));

    const auto drawKeys = [&] (bool black)
    {
        const auto& colours = black ? palette.black : palette.white;
        const auto radius = black ? radii.black : radii.white;

        for (const auto& key : keys)
        {
            if (key.isBlack != black)
                continue;

            // Selects the line colours: 1 for an auditioned key, 0 for a normal or sounding one.
            const auto lines = key.state == auditioned ? 1 : 0;
            g.setColour (colours.fill[static_cast<size_t> (key.state)]);
            g.fillPath (key.outline);

            // The lines stop where the rounded right-hand corner begins, so they do not stick out
            // beyond the outline.
            const auto lineWidth = key.bounds.getWidth() - radius;
            g.setColour (colours.topLine[static_cast<size_t> (lines)]);
            g.fillRect (key.bounds.getX(), key.bounds.getY(), lineWidth, 1.0f);
            g.setColour (colours.bottomLine[static_cast<size_t> (lines)]);
            g.fillRect (key.bounds.getX(), key.bounds.getBottom() - 1.0f, lineWidth, 1.0f);

            if (key.labelHeight > 0.0f)
            {
                // Looked up by id in both themes, unlike the palette's dark colours.
                g.setColour (key.state == auditioned ? juce::Colours::white : findColour (Ids::text));
                g.setFont (juce::Font (key.labelHeight));
                // The name is right-aligned, ending 3 px before the key width. The jmax calls keep
                // the box from getting a negative size on a very narrow keyboard.
                g.drawText (juce::String (key.pitch.getName()),
                            juce::Rectangle<float> (0.0f, key.band.getY() - 2.0f, juce::jmax (0.0f, keyWidth - 3.0f),
                                                    juce::jmax (0.0f, key.band.getHeight() + 2.0f)),
                            juce::Justification::centredRight, false);
            }
        }
    };

    // White keys reach into the bands of their black neighbours, so the black ones must be painted
    // afterwards or they would be partly covered.
    drawKeys (false);
    drawKeys (true);
}

void Keyboard::dragPointerTo (juce::Point<int> screenPosition)
{
    // Both points take the pointer's height, so vertical movement shifts them together and
    // scrolls, while horizontal movement changes their distance and zooms. With the keyboard at x
    // = 100 and 54 px wide, the fixed point is at 46; dragging from 120 to 194 widens the distance
    // from 74 to 148 px.
    const juce::Point<int> fixed (getScreenX() - getWidth(), screenPosition.y);
    const juce::Point<int> moving (juce::jmax (screenPosition.x, fixed.x), screenPosition.y);

    // A pointer at or left of the fixed point was clamped onto it, and two coinciding points have
    // no distance to scale by. The gesture keeps its previous state.
    if (fixed == moving)
        return;

    velmora::TouchGestures::updateDrag (this, { fixed, moving }, followVertical | zoomVertical);
    // Read after updateDrag, so that the preview reflects this pointer position.
    impl->actions.callSetZoomPreview (getDragScale().y, getDragOffset().y);
}

void Keyboard::releasePointer()
{
    // A plain click never started a drag, so it commits no zoom.
    if (! isBeingDragged())
        return;

    // Scale and offset are taken while the drag is still active, because endDrag finishes the
    // gesture they belong to.
    const auto scale = getDragScale().y;
    const auto offset = getDragOffset().y;
    velmora::TouchGestures::endDrag (this);
    impl->actions.callSetZoom (scale, offset);
}

// Both arguments are changed in place. The vertical parts pass through doubles, which the action
// adjusts, and are copied back; the horizontal parts stay as they are.
void Keyboard::constrainDrag (juce::Point<float>& offset, juce::Point<float>& scale)
{
    auto verticalScale = static_cast<double> (scale.y);
    auto verticalOffset = static_cast<double> (offset.y);
    impl->actions.callConstrainZoom (verticalScale, verticalOffset);
    scale.y = static_cast<float> (verticalScale);
    offset.y = static_cast<float> (verticalOffset);
}

juce::MouseCursor Keyboard::createZoomCursor()
{
    constexpr int size = 24;
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const juce::Rectangle<float> lens (3.0f, 3.0f, 14.0f, 14.0f);

    // The white pass comes first with thicker strokes, and the black pass leaves a thin white rim
    // around it, so the pointer stands out on dark and light backgrounds. The ring is 4 px wide in
    // white and 2 px in black, which leaves 1 px of rim on each side.
    for (const auto& [colour, thickness] : { std::pair { juce::Colours::white, 4.0f }, std::pair { juce::Colours::black, 2.0f } })
    {
        g.setColour (colour);
        g.drawEllipse (lens, thickness);
        g.drawLine (15.0f, 15.0f, 21.0f, 21.0f, thickness + 1.0f);
        g.drawLine (7.0f, 10.0f, 13.0f, 10.0f, thickness * 0.5f + 0.5f);
        g.drawLine (10.0f, 7.0f, 10.0f, 13.0f, thickness * 0.5f + 0.5f);
    }

    return juce::MouseCursor (image, size / 2, size / 2);
}
} // namespace velmora::Lirado::Features::PianoRoll
