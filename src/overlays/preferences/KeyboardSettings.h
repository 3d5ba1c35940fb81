#pragma once

#include "appearance/ComboBoxLookAndFeel.h"
#include "appearance/TextButtons.h"
#include "kit/ColoredBox.h"
#include "kit/OverlayPlacer.h"
#include "overlays/preferences/GroupHeader.h"
#include "overlays/preferences/SettingRows.h"

#include <map>
#include <memory>
#include <vector>

namespace velmora::Lirado
{
class ControllerHost;

namespace Features::Preferences
{
/** The keyboard-shortcut page: every command of the application, grouped by category (categories
    in character-code order of their names, commands in registration order), with its key presses.
    A key press can be added, changed or removed; the page edits the application's live key mapping
    set. Each category collapses on its own. [message thread] */
class KeyboardSettings : public GroupContent
{
public:
    /** The look of the key-press menus: a flat item background without arrow, the text over the
        whole box. */
    class KeyPressLookAndFeel : public Appearance::ComboBoxLookAndFeel
    {
    public:
        /** Shaded highlights in the dark theme; the colour scheme of `theme` applied. */
        explicit KeyPressLookAndFeel (int theme);

        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                           int buttonW, int buttonH, juce::ComboBox&) override;
        void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    };

    /** One command's row: its name and its key presses with an Add button. */
    class CommandComponent : public SettingBase
    {
    public:
        /** Key entries 150 wide with 10 to the right, then the Add button (at least 44). */
        class ValueComponent : public juce::Component,
                               private juce::ChangeListener
        {
        public:
            /** One key press as a menu titled with its description: Change or Remove. */
            class KeyPressComponent : public juce::Component
            {
            public:
                KeyPressComponent (const juce::KeyPress& keyPress, juce::LookAndFeel& lookAndFeel);
                ~KeyPressComponent() override;
                void resized() override;

                juce::KeyPress keyPress;
                juce::ComboBox menu;
                std::function<void()> onChange, onRemove;
            };

            /** The popup that records a new key press for the command: shows the key pressed and the
                command that holds it; OK applies it (asking first when another command holds it),
                Cancel leaves everything. OK is enabled once a key press was received. */
            class EditOverlay : public velmora::ColoredBox,
                                public velmora::OverlayPlacer::Overlay
            {
            public:
                EditOverlay (ControllerHost& application, int commandId, const juce::KeyPress& editedKey, juce::KeyPressMappingSet& keyMappings);

                /** The OK action. */
                void applyPressedKey();

                /** Records every key (Escape, Return and Tab included) and consumes it. */
                bool keyPressed (const juce::KeyPress& key) override;
                void parentHierarchyChanged() override;
                void resized() override;

                const juce::KeyPress& getPressedKey() const noexcept { return pressedKey; }
                juce::Label& getKeyLabel() noexcept { return keyLabel; }
                juce::Label& getAssignedLabel() noexcept { return assignedLabel; }
                juce::Button& getOkButton() noexcept { return okButton; }
                juce::Button& getCancelButton() noexcept { return cancelButton; }

            private:
                ControllerHost& application;
                juce::KeyPressMappingSet& keyMappings;
                int commandId;
                juce::KeyPress editedKey;
                juce::KeyPress pressedKey;
                juce::Label promptLabel, keyLabel, assignedLabel;
                Appearance::OverlayButton okButton, cancelButton;
            };

            ValueComponent (ControllerHost& application, juce::LookAndFeel& lookAndFeel, int commandId, juce::KeyPressMappingSet& keyMappings);
            ~ValueComponent() override;

            /** Replaces the key entries by fresh ones for the command's key presses. */
            void rebuildKeyEntries();
            /** Shows the edit popup for `keyPress`; an empty key press adds one. */
            void showEditOverlay (const juce::KeyPress& keyPress);

            void resized() override;

            int getNumKeyEntries() const noexcept { return (int) keyEntries.size(); }
            KeyPressComponent& getKeyEntry (int index) { return *keyEntries[(size_t) index]; }
            juce::Button& getAddButton() noexcept { return addButton; }

        private:
            void changeListenerCallback (juce::ChangeBroadcaster*) override;

            ControllerHost& application;
            juce::LookAndFeel& lookAndFeel;
            int commandId;
            juce::KeyPressMappingSet& keyMappings;
            std::vector<std::unique_ptr<KeyPressComponent>> keyEntries;
            Appearance::SidebarTextButton addButton;
        };

        CommandComponent (ControllerHost& application, int commandId, juce::KeyPressMappingSet& keyMappings, juce::LookAndFeel& lookAndFeel);

        juce::Component& getValueComponent() override { return value; }
        ValueComponent& getValue() noexcept { return value; }
        int getCommandId() const noexcept { return commandId; }

    private:
        int commandId;
        ValueComponent value;
    };

    explicit KeyboardSettings (ControllerHost& application);
    ~KeyboardSettings() override;

    /** 16 + 46 per category + 60 per row of an expanded category. */
    int getContentHeight() override;

    /** Shows the rows of expanded categories, hides the others and tells the host. */
    void updateRowVisibility();

    void resized() override;

    /** The category names in page order. */
    juce::StringArray getCategoryNames() const;
    /** The header of `category`, or null. */
    GroupHeader* getCategoryHeader (const juce::String& category) const;
    /** The rows of `category` in page order (empty for an unknown one). */
    std::vector<CommandComponent*> getRows (const juce::String& category) const;
    /** The row of `commandId`, or null. */
    CommandComponent* findRow (int commandId) const;

private:
    struct Category
    {
        std::unique_ptr<GroupHeader> header;
        std::vector<std::unique_ptr<CommandComponent>> rows;
    };

    struct ByCharacterCode
    {
        bool operator() (const juce::String& a, const juce::String& b) const { return a.compare (b) < 0; }
    };

    KeyPressLookAndFeel lookAndFeel;
    juce::KeyPressMappingSet& keyMappings;
    std::map<juce::String, Category, ByCharacterCode> categories;
    const int categoryHeaderHeight = 30;
    const int categoryGap = 16;
    const int rowIndent = 20;
};
} // namespace Features::Preferences
} // namespace velmora::Lirado
