#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace velmora
{
/** Adds every child of `children` to `parent` with `addAndMakeVisible`, in list order, each on top of
    the ones added before. Null entries are skipped. [message thread] */
void addAllAndMakeVisible (juce::Component& parent, const std::vector<juce::Component*>& children);
} // namespace velmora
