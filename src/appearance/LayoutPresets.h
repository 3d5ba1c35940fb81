#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado
{
/** The flex-box item templates that views lay out their rows and columns with. Users copy one,
    attach their component or nested flex box to the copy and add it to a `juce::FlexBox`.
    Fields not set keep the `juce::FlexItem` defaults. Built before `main`, never changed. */
namespace LayoutPresets
{
/** Preset n of the list (1-based), by number. */
extern const juce::FlexItem preset1, preset2, preset3, preset4, preset5, preset6, preset7, preset8, preset9,
    preset10, preset11, preset12, preset13, preset14, preset15, preset16, preset17, preset18, preset19,
    preset20, preset21, preset22, preset23, preset24, preset25, preset26, preset27, preset28, preset29,
    preset30, preset31, preset32, preset33, preset34;

/** The 34 presets in order (index 0 is preset 1). */
const juce::Array<const juce::FlexItem*>& all();
} // namespace LayoutPresets

/** A copy of `item`. [any thread] */
juce::FlexItem copyFlexItem (const juce::FlexItem& item);

/** A copy of `item` laying out `component` (not owned). [message thread] */
juce::FlexItem flexItemWithComponent (const juce::FlexItem& item, juce::Component& component);

/** A copy of `item` laying out the nested `flexBox` (not owned). [message thread] */
juce::FlexItem flexItemWithFlexBox (const juce::FlexItem& item, juce::FlexBox& flexBox);
} // namespace velmora::Lirado
