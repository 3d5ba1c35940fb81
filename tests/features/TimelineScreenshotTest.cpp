/*
 * Renders the time-line layers together over the test song and saves the result as a PNG for
 * viewing. TimelinePicture stacks the layers as child components and lays them out in resized(),
 * while its nested WaveformArea asks the shared drawer to paint the currently zoomed range. The
 * test sets the size, then moves the play position and starts playback before the snapshot, so
 * that the cursor is in the picture.
 */
#include "TimelineTestSupport.h"

#include "MessagePump.h"
#include "Screenshot.h"
#include "features/mainview/BeatMarks.h"
#include "features/mainview/NavigationButtonsLayer.h"
#include "features/mainview/PlayCursorLayer.h"
#include "features/mainview/WaveformDrawer.h"

namespace
{
using namespace velmora::Lirado::Features::MainView;

// The foundations stacked as the loop view will stack them: a bar-number strip above, the shaded
// grid behind the waveform, the play cursor and the navigation buttons on top.
class TimelinePicture : public juce::Component
{
public:
    // Members are constructed in the order they are declared, so waveform gets its reference
    // before drawer exists. This works because WaveformArea's constructor only binds the reference
    // and first uses it when painting.
    explicit TimelinePicture (velmora::ApplicationContext& context)
        : barNumbers (context, { true, true, false }), grid (context, { false, false, true }), waveform (context, drawer),
          cursor (context), buttons (context), drawer (context)
    {
        // Children added later are painted over earlier ones, so this order sets the stacking.
        addAndMakeVisible (barNumbers);
        addAndMakeVisible (grid);
        addAndMakeVisible (waveform);
        addAndMakeVisible (cursor);
        addAndMakeVisible (buttons);
    }

    void paint (juce::Graphics& g) override { g.fillAll (findColour (0x3000000)); }

    void resized() override
    {
        // At the test's height of 420 px this leaves 400 px for the strip, the 4 px gap and the
        // layers.
        auto area = getLocalBounds().reduced (0, 10);
        barNumbers.setBounds (area.removeFromTop (barNumbers.getStripHeight (22)));
        area.removeFromTop (4);
        // The four layers share the same bounds so that their time positions line up.
        for (auto* layer : std::initializer_list<juce::Component*> { &grid, &waveform, &cursor, &buttons })
            layer->setBounds (area);
    }

    struct WaveformArea : juce::Component
    {
        WaveformArea (velmora::ApplicationContext& contextToUse, WaveformDrawer& drawerToUse) : context (contextToUse), drawer (drawerToUse)
        {
            // Lets the mouse reach the components behind the waveform.
            setInterceptsMouseClicks (false, false);
        }

        void paint (juce::Graphics& g) override
        {
            const auto range = context.getModel().getFile().viewState.zoomBounds.get();
            // Keeps 26 px free above and below the waveform.
            drawer.draw (g, getLocalBounds().reduced (0, 26), range, juce::Colour (0xff4a8fd9), juce::Colour (0xffb6d4f5), false);
        }

        velmora::ApplicationContext& context;
        WaveformDrawer& drawer;
    };

    BeatMarks barNumbers;
    BeatMarks grid;
    WaveformArea waveform;
    PlayCursorLayer cursor;
    NavigationButtonsLayer buttons;
    WaveformDrawer drawer;
};

TEST (TimelineScreenshot, FoundationsOverTheTestSong)
{
    timeline_test::TestContext context;
    lirado::test::openTestSong (context.model);

    TimelinePicture picture (context);
    picture.setBounds (0, 0, 1920, 420);

    auto& engineState = context.model.getFile().engineState;
    engineState.setPlayPosition (juce::RelativeTime (13.3));
    engineState.setPlaying (true);
    // Checked without pumping messages: the cursor line must show as soon as the engine state
    // changes.
    EXPECT_TRUE (picture.cursor.getCursorLine().isVisible());

    const auto file = lirado::test::saveComponentSnapshot (picture, "timeline-foundations.png");
    ASSERT_TRUE (file.existsAsFile());

    const auto image = juce::ImageFileFormat::loadFrom (file);
    // Loading the file again proves it is a readable image; a width of 1920 shows that it was
    // saved unscaled.
    EXPECT_EQ (image.getWidth(), 1920);
}
} // namespace
