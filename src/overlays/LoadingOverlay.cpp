/*
 * Covers the main window while a song opens, showing its title and artist, an animation and a
 * Cancel button. It listens to the document from construction to destruction: load states decide
 * when it hides, and tag changes refresh the track line. Cancelling, by button or Escape, runs the
 * callback given to `show`; Escape then also hides the overlay if it still exists.
 */
#include "overlays/LoadingOverlay.h"

#include "model/Model.h"

namespace velmora::Lirado
{
LoadingOverlay::LoadingOverlay (velmora::ApplicationContext& application, std::function<void()> onCancelToUse)
    : FullWindowOverlay (application),
      document (application.getModel().getFile()),
      onCancel (std::move (onCancelToUse))
{
    styleLabel (titleLabel, 30.0f, juce::Justification::centred);
    styleLabel (trackLabel, 18.0f, juce::Justification::centredBottom);
    // Has to follow `styleLabel`, which sets a plain font.
    trackLabel.setFont (juce::Font (18.0f, juce::Font::bold));
    styleLabel (artistLabel, 16.0f, juce::Justification::centredTop);
    styleLabel (processingLabel, 18.0f, juce::Justification::centred);

    titleLabel.setText (TRANS ("labelOpeningSong").toUpperCase(), juce::dontSendNotification);
    processingLabel.setText (TRANS ("labelProcessing"), juce::dontSendNotification);
    cancel.setButtonText (TRANS ("labelCancel").toUpperCase());
    cancel.setWantsKeyboardFocus (false);
    cancel.onClick = [this] { cancelLoading(); };

    // Both lines follow the tags while the overlay stands.
    trackLabel.setText (document.metadata.trackName.get(), juce::dontSendNotification);
    listenTo (document.metadata.trackName);
    // The label shares the model's value, so the artist line updates by itself; the track line is
    // a copy that `modelPropertyChanged` renews.
    artistLabel.getTextValue().referTo (document.metadata.getArtistAndAlbumValue());

    for (juce::Component* part : { (juce::Component*) &titleLabel, (juce::Component*) &trackLabel, (juce::Component*) &artistLabel,
                                   (juce::Component*) &processingLabel, (juce::Component*) &animation, (juce::Component*) &cancel })
        addAndMakeVisible (part);

    // Undone in the destructor, so that no load state reaches an overlay that has been deleted.
    document.addListener (this);
}

LoadingOverlay::~LoadingOverlay()
{
    document.removeListener (this);
}

void LoadingOverlay::show (velmora::ApplicationContext& application, std::function<void()> onCancel)
{
    showFullWindow (application, std::make_unique<LoadingOverlay> (application, std::move (onCancel)));
}

// Does nothing when no callback was given. The button calls only this and leaves hiding to what
// the callback sets off, such as the document reporting `closed`.
void LoadingOverlay::cancelLoading()
{
    // A copy: the cancel may close the document and hide this overlay at once.
    if (auto action = onCancel)
        action();
}

bool LoadingOverlay::keyPressed (const juce::KeyPress& key)
{
    if (! isUnmodifiedKey (key, juce::KeyPress::escapeKey))
        return false;

    // The callback may delete this overlay. The safe pointer then turns null, and the code below
    // neither hides it a second time nor touches a member.
    juce::Component::SafePointer<LoadingOverlay> self (this);
    cancelLoading();

    if (self != nullptr)
        hide (true);

    return true;
}

void LoadingOverlay::loadStateChanged (Model::File::State state)
{
    // Both a finished and an abandoned load end the overlay; other states leave it standing.
    if (state == Model::File::State::closed || state == Model::File::State::opened)
        hide (true);
}

// The property needs no check, because `listenTo` is called for the track name alone.
void LoadingOverlay::modelPropertyChanged (velmora::ModelPropertySpec&)
{
    trackLabel.setText (document.metadata.trackName.get(), juce::dontSendNotification);
}

void LoadingOverlay::resized()
{
    const auto centred = juce::FlexItem::AlignSelf::center;
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (juce::FlexItem().withFlex (5.0f));
    column.items.add (juce::FlexItem (titleLabel).withFlex (1.5f));
    // The smallest weight of all, so the minimum keeps the row one line of text high in a low
    // window.
    column.items.add (juce::FlexItem (trackLabel).withFlex (0.4f).withMinHeight (trackLabel.getFont().getHeight()));
    column.items.add (juce::FlexItem (artistLabel).withFlex (1.0f));
    column.items.add (juce::FlexItem().withFlex (0.5f));
    column.items.add (juce::FlexItem (processingLabel).withFlex (0.5f));
    column.items.add (juce::FlexItem().withFlex (0.5f));
    column.items.add (juce::FlexItem (animation).withFlex (0.7f).withWidth (150.0f).withAlignSelf (centred));
    column.items.add (juce::FlexItem().withFlex (1.2f));
    column.items.add (juce::FlexItem (cancel).withHeight (50.0f).withWidth (150.0f).withAlignSelf (centred));
    column.items.add (juce::FlexItem().withFlex (4.4f));
    column.performLayout (getLocalBounds());
}
} // namespace velmora::Lirado
