/*
 * Shows a plug-in scan over the main window as a scrolling list that gains a row when a file's
 * scan starts and rewrites that row when its result comes in. The scanner drives everything: the
 * row list and the overlay register with it as separate listeners, the first keeping the rows, the
 * second the title and the button. Cancelling only asks the scanner to stop; the overlay stays
 * until the scan reports its end, when the button turns into Close. Both listeners drop their
 * scanner pointer at that point, so neither uses the scanner afterwards. A caller that passes a
 * title gets the plain progress overlay instead of the list.
 */
#include "overlays/PluginScanningProgressOverlay.h"

#include "kit/EnglishTranslations.h"
#include "overlays/ProgressOverlay.h"
#include "overlays/preferences/SettingRows.h"

#include <algorithm>

namespace velmora::Lirado
{
namespace
{
constexpr int textColourId = 0x300001d;
constexpr int failedColourId = 0x300002a;
constexpr int lineHeight = 20;
// The margin applies above and below a row, so each row takes 20 + 2 × 2 = 24 units of the list's
// height.
constexpr int lineMargin = 2;

juce::String upperCase (const juce::String& text)
{
    return Features::Preferences::toUpperCaseAllLetters (text);
}
} // namespace

//==============================================================================
using Content = PluginScanningProgressOverlay::ScanProgressComponent::Content;

Content::Item::Item (const juce::String& file) : fileOrIdentifier (file)
{
    // Text too long for the row is not squeezed to fit.
    label.setMinimumHorizontalScale (1.0f);
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
    refresh();
}

void Content::Item::setResult (const juce::PluginDescription& newDescription, int status)
{
    description = newDescription;
    // A status that is neither found nor cancelled counts as failed.
    state = status == velmora::PluginScanStatus::found      ? found
            : status == velmora::PluginScanStatus::cancelled ? cancelled
                                                              : failed;
    refresh();
}

// The key orders rows within one state: found plug-ins by descriptive name, the others by what
// follows the last slash. "/a/b/Foo.vst3" sorts as "Foo.vst3"; an identifier without a slash is
// used whole.
juce::String Content::Item::getSortKey() const
{
    if (state == found)
        return description.descriptiveName;

    return fileOrIdentifier.fromLastOccurrenceOf ("/", false, false);
}

// The label holds copies of the text and colour, so this must run again after each change of state
// or description.
void Content::Item::refresh()
{
    switch (state)
    {
        case scanning:
            label.setText (replacePlaceholder (TRANS ("labelScanningPlugin"), fileOrIdentifier), juce::dontSendNotification);
            label.setColour (juce::Label::textColourId, findColour (textColourId).withAlpha (0.5f));
            break;
        case found:
            label.setText (description.descriptiveName + " (" + description.pluginFormatName + ")", juce::dontSendNotification);
            label.setColour (juce::Label::textColourId, findColour (textColourId));
            break;
        case failed:
            label.setText (replacePlaceholder (TRANS ("labelFailedToLoadPlugin"), fileOrIdentifier), juce::dontSendNotification);
            label.setColour (juce::Label::textColourId, findColour (failedColourId));
            break;
        case cancelled:
            // Keeps the colour it had while scanning.
            label.setText (replacePlaceholder (TRANS ("labelCancelledScanningPlugin"), fileOrIdentifier), juce::dontSendNotification);
            break;
    }
}

void Content::Item::resized()
{
    label.setBounds (getLocalBounds());
}

//==============================================================================
Content::Content (velmora::PluginScanner& scannerToUse) : scanner (&scannerToUse)
{
    scanner->addListener (this);
}

Content::~Content()
{
    detach();
}

// Reached from both the end of the scan and the destructor. The null check makes the second call
// do nothing, so the scanner is not touched once the scan has ended.
void Content::detach()
{
    if (scanner != nullptr)
        scanner->removeListener (this);

    scanner = nullptr;
}

void Content::scanStarted()
{
    // Destroying the rows also removes them from this component.
    items.clear();
    resized();
}

void Content::pluginScanStarted (juce::String fileOrIdentifier)
{
    // A new row goes to the end, unsorted, which is where the view scrolls to. It has no bounds
    // until the callback below makes the content taller and so lays it out.
    items.push_back (std::make_unique<Item> (fileOrIdentifier));
    addAndMakeVisible (*items.back());

    if (onItemAdded != nullptr)
        onItemAdded();
}

void Content::pluginScanned (juce::String fileOrIdentifier, juce::PluginDescription description, int status)
{
    // Each row with this identifier takes the result, as the loop does not stop at the first; an
    // identifier without a row changes none.
    for (auto& item : items)
        if (item->fileOrIdentifier == fileOrIdentifier)
            item->setResult (description, status);

    // The numeric order of the states groups the rows, then the sort key orders each group,
    // case-sensitively. Rows equal in both keep their earlier order.
    std::stable_sort (items.begin(), items.end(), [] (const std::unique_ptr<Item>& a, const std::unique_ptr<Item>& b)
                      {
                          if (a->state != b->state)
                              return a->state < b->state;

                          return a->getSortKey().compare (b->getSortKey()) < 0;
                      });
    // Sorting leaves the content's size as it was, so no resize would follow by itself and the
    // rows would keep their old places.
    resized();
}

void Content::scanFinished()
{
    detach();
}

void Content::resized()
{
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.alignContent = juce::FlexBox::AlignContent::flexStart;
    column.justifyContent = juce::FlexBox::JustifyContent::flexStart;

    for (auto& item : items)
        column.items.add (juce::FlexItem (*item).withHeight ((float) lineHeight).withMargin ((float) lineMargin));

    column.performLayout (getLocalBounds());
}

//==============================================================================
PluginScanningProgressOverlay::ScanProgressComponent::ScanProgressComponent (velmora::PluginScanner& scanner)
    : content (scanner)
{
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    // The content is a member, so the viewport must not delete it.
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (viewport);

    content.onItemAdded = [this]
    {
        // The content has to grow before the view moves: scrolling first would stop at the old
        // bottom, one row short.
        resized();
        viewport.setViewPositionProportionately (0.0, 1.0);
    };
}

PluginScanningProgressOverlay::ScanProgressComponent::~ScanProgressComponent()
{
    // Both links are cut before the members are destroyed, so neither the callback nor the
    // viewport can reach something already gone.
    content.onItemAdded = nullptr;
    viewport.setViewedComponent (nullptr, false);
}

void PluginScanningProgressOverlay::ScanProgressComponent::paint (juce::Graphics& g)
{
    g.setColour (findColour (0x3000022));
    g.drawRect (getLocalBounds(), 1);
}

void PluginScanningProgressOverlay::ScanProgressComponent::resized()
{
    viewport.setBounds (getLocalBounds().reduced (5));
    const auto lineCount = (int) content.getItems().size();
    // The scroll bar's width is left free even while the bar is hidden, so its appearance does not
    // cover the rows. Three rows give a height of 3 × 24 = 72; the width is held at 0 or more for
    // bounds narrower than the bar.
    content.setBounds (0, 0, juce::jmax (0, viewport.getWidth() - viewport.getScrollBarThickness()), lineCount * (lineHeight + 2 * lineMargin));
}

//==============================================================================
velmora::OverlayPlacer::HideToken PluginScanningProgressOverlay::show (velmora::ApplicationContext& application,
                                                                       velmora::PluginScanner& scanner, const juce::String& title)
{
    return showFullWindow (application, std::make_unique<PluginScanningProgressOverlay> (application, scanner, title));
}

velmora::OverlayPlacer::HideToken showPluginScanProgress (velmora::ApplicationContext& application, velmora::PluginScanner& scanner,
                                                          const juce::String& title)
{
    // An empty title selects the list overlay, which then uses its own default title.
    if (title.isEmpty())
        return PluginScanningProgressOverlay::show (application, scanner, title);

    // The callback keeps a plain pointer, so the scanner must exist whenever the overlay can still
    // run it.
    auto* target = &scanner;
    return ProgressOverlay::show (application, title, [target] { target->cancel(); });
}

PluginScanningProgressOverlay::PluginScanningProgressOverlay (velmora::ApplicationContext& application, velmora::PluginScanner& scannerToUse,
                                                              const juce::String& titleText)
    : FullWindowOverlay (application),
      scanner (&scannerToUse),
      list (std::make_unique<ScanProgressComponent> (scannerToUse))
{
    setName ("PluginScanningProgressOverlay");
    // This holds its own pointer to the scanner, which stays set after the scan; cancel()
    // therefore runs it only while the scanner member is not null.
    cancelScan = [target = &scannerToUse] { target->cancel(); };

    styleLabel (title, 18.0f, juce::Justification::centred);
    title.setText (titleText.isNotEmpty() ? titleText : TRANS ("labelScanningPlugins"), juce::dontSendNotification);
    button.setButtonText (upperCase (TRANS ("labelCancel")));
    button.onClick = [this] { cancel(); };

    addAndMakeVisible (*list);
    addAndMakeVisible (title);
    addAndMakeVisible (button);

    scanner->addListener (this);
}

PluginScanningProgressOverlay::~PluginScanningProgressOverlay()
{
    // Destroyed before the end of the scan (at shutdown): no later notification may reach it.
    if (scanner != nullptr)
        scanner->removeListener (this);

    scanner = nullptr;
}

void PluginScanningProgressOverlay::cancel()
{
    if (scanner != nullptr)
    {
        if (cancelScan != nullptr)
            cancelScan();

        // The button and title stay as they are until scanFinished() arrives.
        return;
    }

    showFinished();
}

void PluginScanningProgressOverlay::scanFinished()
{
    if (scanner != nullptr)
        scanner->removeListener (this);

    // From here on the destructor has nothing left to unregister.
    scanner = nullptr;
    title.setText (TRANS ("labelScanningPluginsDone"), juce::dontSendNotification);
    showFinished();
}

void PluginScanningProgressOverlay::showFinished()
{
    button.setButtonText (upperCase (TRANS ("labelClose")));
    // Replaces the cancel handler, so the same button now hides the overlay.
    button.onClick = [this] { hide (true); };
}

bool PluginScanningProgressOverlay::keyPressed (const juce::KeyPress& key)
{
    // Other keys, and Escape with a modifier, are left unconsumed.
    if (! isUnmodifiedKey (key, juce::KeyPress::escapeKey))
        return false;

    cancel();
    return true;
}

void PluginScanningProgressOverlay::resized()
{
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (juce::FlexItem().withHeight (30.0f));
    column.items.add (juce::FlexItem (title).withHeight (30.0f));
    column.items.add (juce::FlexItem().withHeight (10.0f));
    // The list takes the height the fixed items leave: they add up to 30 + 30 + 10 + 10 + 50 + 30
    // = 160, so a window 600 high gives it 440.
    column.items.add (juce::FlexItem (*list).withFlex (1.0f).withWidth (700.0f).withAlignSelf (juce::FlexItem::AlignSelf::center));
    column.items.add (juce::FlexItem().withHeight (10.0f));
    column.items.add (juce::FlexItem (button).withHeight (50.0f).withWidth (150.0f).withAlignSelf (juce::FlexItem::AlignSelf::center));
    column.items.add (juce::FlexItem().withHeight (30.0f));
    column.performLayout (getLocalBounds());
}
} // namespace velmora::Lirado
