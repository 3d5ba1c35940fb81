#pragma once

#include "appearance/IconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmora::Lirado
{
/** One link row: an icon, the title and "(type, length)" in a thin face. Hovering shows both texts
    in the hover colour; a click opens the address in the web browser (only http and https addresses
    are ever opened). The row takes every click itself. [message thread] */
class HyperlinkComponent : public juce::Component
{
public:
    /** What a row shows and opens. */
    struct Link
    {
        juce::String title;
        juce::URL address;
        juce::String type;
        juce::String length;
        /** Help text shown as a tooltip while hovering (empty: none). */
        juce::String note;
        juce::Colour colour;
    };

    /** The colour of both texts while hovered (scheme colour). */
    static constexpr int hoverColourId = 0x3000056;

    /** A row for `link`. Allocates. */
    explicit HyperlinkComponent (const Link& link);
    ~HyperlinkComponent() override;

    const Link& getLink() const noexcept { return link; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getDetailsLabel() noexcept { return detailsLabel; }

    /** The width the row needs to show its texts in full, plus the icon's room. */
    int getPreferredWidth() const;

    /** Replaces what clicking does (by default: open the address in the browser); for tests. */
    std::function<void (const juce::URL&)> onOpen;
    /** Called when no browser could be started for a click on the row (no opener, or it failed), so
        that the user can be told the address. */
    std::function<void (const juce::URL&)> onNotOpened;

    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    void setTextColour (juce::Colour colour);

    Link link;
    Appearance::IconButton icon;
    juce::Label titleLabel, detailsLabel;
    std::unique_ptr<juce::Label> notePopup;

    JUCE_DECLARE_NON_COPYABLE (HyperlinkComponent)
};

/** A column of link rows under an upper-case heading. [message thread] */
class HyperlinkList : public juce::Component
{
public:
    HyperlinkList();
    ~HyperlinkList() override;

    /** Sets the heading (shown upper-cased). */
    void setTitle (const juce::String& title);
    juce::String getTitle() const { return heading.getText(); }

    /** Adds a row showing a copy of `link` and lays out again. Allocates. */
    void addLink (const HyperlinkComponent::Link& link);

    /** Called when a row's address could not be opened (see HyperlinkComponent::onNotOpened). */
    std::function<void (const juce::URL&)> onNotOpened;

    bool isEmpty() const noexcept { return rows.empty(); }
    int getNumRows() const noexcept { return static_cast<int> (rows.size()); }
    HyperlinkComponent& getRow (int index) { return *rows[static_cast<size_t> (index)]; }

    /** The widest row's preferred width; 0 without rows. */
    int getPreferredWidth() const;

    void resized() override;

private:
    juce::Label heading;
    std::vector<std::unique_ptr<HyperlinkComponent>> rows;

    JUCE_DECLARE_NON_COPYABLE (HyperlinkList)
};
} // namespace velmora::Lirado
