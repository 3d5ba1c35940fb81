#pragma once

#include "app/Application.h"
#include "appearance/IconButton.h"
#include "kit/ColoredBox.h"
#include "kit/OverlayPlacer.h"
#include "model/ModelPropertyListener.h"

#include <functional>
#include <memory>
#include <vector>

namespace velmora::Lirado
{
/** A drop-down panel under the right end of the top bar: a title, then entries that run application
    commands, separators, and entries that expand to show sub-entries. [message thread] */
class EllipsisMenu : public velmora::ColoredBox,
                     public velmora::OverlayPlacer::Overlay,
                     public Application::Listener
{
public:
    /** The menu's fixed width in pixels. */
    static constexpr int width = 223;

    /** The title strip. */
    class Header : public velmora::ColoredBox
    {
    public:
        explicit Header (const juce::String& title);
        void resized() override;
        juce::Label label;
    };

    /** One entry: its main button and, while expanded, its sub-buttons. */
    class Entry : public juce::Component,
                  private juce::Button::Listener
    {
    public:
        /** A text button painted in the scheme's 0x3000001, bold while hovered, dimmed when disabled. */
        class EntryButton : public juce::TextButton
        {
        public:
            using juce::TextButton::TextButton;
            void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;
        };

        /** An entry with `text`, bound to `commandId` when it is above 0. */
        Entry (juce::ApplicationCommandManager& commandManager, const juce::String& text, int commandId);
        /** Clears the command bindings of every button. */
        ~Entry() override;

        /** Appends a sub-entry bound to `commandId` when above 0. */
        void addSubEntry (const juce::String& text, int commandId);
        /** Shows or hides the sub-entries. */
        void setExpanded (bool shouldBeExpanded);

        bool isExpanded() const noexcept { return expanded; }
        int getNumSubEntries() const noexcept { return (int) subButtons.size(); }
        EntryButton& getMainButton() noexcept { return mainButton; }
        EntryButton& getSubButton (int index) noexcept { return *subButtons[(size_t) index]; }
        Appearance::IconButton& getExpandIcon() noexcept { return expandIcon; }

        void resized() override;
        void paint (juce::Graphics& g) override;

        /** Called with this entry when its main button is clicked and it has sub-entries. */
        std::function<void (Entry&)> onExpand;
        /** Called for every other click. */
        std::function<void()> onClicked;

    private:
        void buttonClicked (juce::Button* button) override;

        juce::ApplicationCommandManager& commandManager;
        EntryButton mainButton;
        std::vector<std::unique_ptr<EntryButton>> subButtons;
        Appearance::IconButton expandIcon;
        bool expanded = false;
    };

    /** A menu titled `title`; registers as application listener. */
    EllipsisMenu (Application& application, const juce::String& title);
    ~EllipsisMenu() override;

    /** Appends an entry (command 0: none). */
    void addEntry (const juce::String& text, int commandId);
    /** Appends a separator line. */
    void addSeparator();
    /** Appends a sub-entry to the first entry whose text equals `parentText` ignoring case; dropped
        when there is none. */
    void addSubEntry (const juce::String& parentText, const juce::String& text, int commandId);

    /** 42 plus 36 per entry (and 39 per sub-entry while expanded) plus 3 per separator. */
    int getPreferredHeight() const;

    /** Expands or collapses `entry` (collapsing every other), hides the separator right below an
        expanded entry and resizes the menu to its preferred height. */
    void toggleExpanded (Entry& entry);

    /** The items in display order (entries and separators). */
    const std::vector<std::unique_ptr<juce::Component>>& getItems() const noexcept { return items; }
    /** The first entry whose text equals `text` ignoring case, or null. */
    Entry* findEntry (const juce::String& text) const;
    /** The header. */
    Header& getHeader() noexcept { return header; }

    /** Stops listening and deletes the items. */
    void applicationShuttingDown() override;

    void resized() override;

private:
    Application& app;
    bool registered = false;
    Header header;
    std::vector<std::unique_ptr<juce::Component>> items;
    juce::DropShadower shadower;
};

/** The top bar's export-menu button: in the main view it opens the export menu, in the song
    library a menu for the selected project; disabled elsewhere. [message thread] */
class EllipsisMenuButton : public Appearance::IconButton,
                           private velmora::ModelPropertyListener
{
public:
    explicit EllipsisMenuButton (Application& application);

    /** The export menu of the main view. */
    std::unique_ptr<EllipsisMenu> createExportMenu();

    /** Builds the menu for the current view and unfolds it under the top bar. */
    void clicked() override;

private:
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;
    void updateEnablement();

    Application& app;
};
} // namespace velmora::Lirado
