#pragma once

#include "appearance/IconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora::Lirado::Features::Preferences
{
/** The header of a collapsible group: an upper-cased title, a chevron button whose toggle state is
    the group's (on = expanded, chevron up) and a line beneath. [message thread] */
class GroupHeader : public juce::Component
{
public:
    /** A header titled `title` (already translated), expanded when `expanded`. */
    GroupHeader (const juce::String& title, bool expanded);

    /** True while the group is expanded. */
    bool isExpanded() const { return collapseButton.getToggleState(); }

    /** The title label. */
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    /** The chevron button. */
    juce::Button& getCollapseButton() noexcept { return collapseButton; }

    void resized() override;

    /** Called after every click on the chevron (the state has toggled already). */
    std::function<void()> onToggle;

private:
    class Line : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override;
    };

    juce::Label titleLabel;
    Appearance::IconButton collapseButton;
    Line separator;
};
} // namespace velmora::Lirado::Features::Preferences
