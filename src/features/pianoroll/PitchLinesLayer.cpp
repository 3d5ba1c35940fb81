/*
 * Paints the semitone rows for the pitch range being previewed and repaints them when that range
 * or the open song changes. A private listener object holds the song and asks the layer to
 * repaint; painting then reads the current values afresh, so nothing is cached between the two.
 */
#include "PitchLinesLayer.h"

#include "PitchEnergies.h"
#include "kit/PianoRollDrawing.h"
#include "model/Model.h"
#include "model/ModelPropertyListener.h"

namespace velmora::Lirado::Features::PianoRoll
{
class PitchLinesLayer::Impl final : public Model::File::Listener, public velmora::ModelPropertyListener
{
public:
    Impl (PitchLinesLayer& layerToUse, velmora::ApplicationContext& application)
        : layer (layerToUse), file (application.getModel().getFile())
    {
        file.addListener (this);
        listenTo (file.viewState.spectrogramRangePreview);
    }

    // The song's file outlives the layer, so it must not keep a pointer to this listener.
    ~Impl() override { file.removeListener (this); }

    void loadStateChanged (Model::File::State state) override
    {
        if (state == Model::File::State::opened || state == Model::File::State::closing)
            layer.repaint();
    }

    // Only the range preview is listened to, so there is no need to check which property changed.
    void modelPropertyChanged (velmora::ModelPropertySpec&) override { layer.repaint(); }

    PitchLinesLayer& layer;
    Model::File& file;
};

PitchLinesLayer::PitchLinesLayer (velmora::ApplicationContext& application)
    : impl (std::make_unique<Impl> (*this, application))
{
    // Neither the layer nor its children take clicks, which go on to the components behind.
    setInterceptsMouseClicks (false, false);
}

// Defined here because `Impl` must be a complete type to be deleted.
PitchLinesLayer::~PitchLinesLayer() = default;

void PitchLinesLayer::paint (juce::Graphics& g)
{
    const auto range = impl->file.viewState.spectrogramRangePreview.get();
    drawSemitoneGrid (g, getLocalBounds(), { range.getStart(), range.getEnd() },
                      getDrawableTuning (impl->file.analysis.tuningFrequency.get()),
                      { findColour (lineColourId), findColour (blackRowColourId), findColour (whiteRowColourId) });
}
} // namespace velmora::Lirado::Features::PianoRoll
