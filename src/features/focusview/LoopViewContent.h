#pragma once

#include "features/focusview/FocusViewServices.h"
#include "kit/ApplicationContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora::Lirado::Features::FocusView
{
class ExpandCollapseButton;
class Focus;

/** The focus view as the main view shows it beside the loop view: the focus panel and, at its
    left, a 24-pixel chevron button that collapses the panel (the button then fills the content)
    and expands it again, following the view state's "isFocusExpanded". Casts a soft shadow.
    Help: "tooltipFocusView", a region of the help overview. [message thread] */
class LoopViewContent : public juce::Component
{
public:
    /** Width of the expand/collapse button while the panel shows, in pixels. */
    static constexpr int buttonWidth = 24;

    /** A content over `application`'s model with points from `source` and edits sent to `actions`
        (both must outlive it). [allocates] */
    LoopViewContent (velmora::ApplicationContext& application, FocusDataSource& source, FocusViewActions& actions);
    ~LoopViewContent() override;

    /** The focus panel. */
    Focus& getFocus();

    /** The expand/collapse button. */
    ExpandCollapseButton& getExpandCollapseButton();

    /** The drop shadow, null once the application started quitting. */
    juce::DropShadower* getShadower();

    /** Fills the content with colour 0x3000017. */
    void paint (juce::Graphics& g) override;

    /** Lays out the button and, while expanded, the panel. */
    void resized() override;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (LoopViewContent)
};
} // namespace velmora::Lirado::Features::FocusView
