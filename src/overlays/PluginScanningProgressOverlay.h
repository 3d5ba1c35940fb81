#pragma once

#include "appearance/TextButtons.h"
#include "engine/PluginScanner.h"
#include "overlays/FullWindowOverlay.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmora::Lirado
{
/** Covers the main window while plug-in files are scanned: one line per file (scanning, then found
    with the plug-in's name and format, failed or cancelled), a Cancel button that stops the scan and,
    once the scan is over, the title "Available plug-ins" and a Close button. Everything it shows
    comes from the scanner's notifications; it stops listening at the end of the scan or when it is
    destroyed, whichever comes first. [message thread] */
class PluginScanningProgressOverlay : public FullWindowOverlay,
                                      public velmora::PluginScanner::Listener
{
public:
    /** The list of lines in a framed, vertically scrolling viewport. */
    class ScanProgressComponent : public juce::Component
    {
    public:
        /** The lines, sorted after every result: found (by plug-in name), failed, cancelled, then
            those still scanning (by file name). */
        class Content : public juce::Component,
                        public velmora::PluginScanner::Listener
        {
        public:
            /** One file's line. */
            class Item : public juce::Component
            {
            public:
                enum State
                {
                    found = 1,
                    failed = 2,
                    cancelled = 3,
                    scanning = 4
                };

                explicit Item (const juce::String& fileOrIdentifier);

                /** Takes a scan result (a `velmora::PluginScanStatus` value) and refreshes the text. */
                void setResult (const juce::PluginDescription& description, int status);
                /** The text the line sorts by: the plug-in's name when found, else the file name. */
                juce::String getSortKey() const;

                void resized() override;

                const juce::String fileOrIdentifier;
                juce::PluginDescription description;
                State state = scanning;
                juce::Label label;

            private:
                void refresh();
            };

            /** Listens to `scanner` until the scan has finished or this is destroyed. */
            explicit Content (velmora::PluginScanner& scanner);
            ~Content() override;

            /** Run after a line was added. */
            std::function<void()> onItemAdded;

            const std::vector<std::unique_ptr<Item>>& getItems() const noexcept { return items; }

            void resized() override;

            void scanStarted() override;
            void pluginScanStarted (juce::String fileOrIdentifier) override;
            void pluginScanned (juce::String fileOrIdentifier, juce::PluginDescription description, int status) override;
            void scanFinished() override;

        private:
            void detach();

            velmora::PluginScanner* scanner;
            std::vector<std::unique_ptr<Item>> items;
        };

        explicit ScanProgressComponent (velmora::PluginScanner& scanner);
        ~ScanProgressComponent() override;

        Content& getContent() noexcept { return content; }
        juce::Viewport& getViewport() noexcept { return viewport; }

        void paint (juce::Graphics& g) override;
        void resized() override;

    private:
        juce::Viewport viewport;
        Content content;
    };

    /** Shows the overlay for `scanner` with `title` (empty: "Scanning plug-ins...") over the whole
        main window and returns its token. Allocates. */
    static velmora::OverlayPlacer::HideToken show (velmora::ApplicationContext& application, velmora::PluginScanner& scanner,
                                                   const juce::String& title);

    PluginScanningProgressOverlay (velmora::ApplicationContext& application, velmora::PluginScanner& scanner, const juce::String& title);
    ~PluginScanningProgressOverlay() override;

    /** While scanning: stops the scan (see `cancelScan`) and waits for it. After the end: nothing
        more. */
    void cancel();

    /** How `cancel` stops the scan; by default the scanner's own `cancel`. */
    std::function<void()> cancelScan;

    /** True once the scan has finished. */
    bool isFinished() const noexcept { return scanner == nullptr; }

    juce::Label& getTitleLabel() noexcept { return title; }
    juce::Button& getButton() noexcept { return button; }
    ScanProgressComponent& getList() noexcept { return *list; }

    /** Plain Escape cancels; other keys are left to others. */
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    void scanFinished() override;

private:
    void showFinished();

    velmora::PluginScanner* scanner;
    juce::Label title;
    Appearance::OverlayButton button;
    std::unique_ptr<ScanProgressComponent> list;

    JUCE_DECLARE_NON_COPYABLE (PluginScanningProgressOverlay)
};

/** How the application shows a plug-in scan. A rescan (empty `title`) lists every file in the scanning
    progress overlay, which stops listening to the scanner when the scan has finished and stays until
    the user closes it. A search with a `title` (the amplifier search) shows a plain progress panel whose
    Cancel cancels the scan; the search hides it before it lets the scanner go. [message thread] */
velmora::OverlayPlacer::HideToken showPluginScanProgress (velmora::ApplicationContext& application, velmora::PluginScanner& scanner,
                                                          const juce::String& title);
} // namespace velmora::Lirado
