#pragma once

// The export controller's dialog, openers and progress overlay as tests see them: dialogs answer from a
// queue (cancel when it is empty) and every call is recorded.
#include "controllers/ExportController.h"

#include <deque>
#include <vector>

namespace controllers_test
{
class FakeExportOutside : public velmora::Lirado::ExportController::Outside
{
public:
    struct Dialog
    {
        juce::String title;
        juce::File initialFile;
        juce::String pattern;
    };

    struct Opening
    {
        juce::String how; // "associated", "systemDialog" or "application"
        juce::String command;
        juce::File file;
        /** What the controller wants run when nothing could open the file. */
        std::function<void()> onNothingOpened;
    };

    juce::File chooseFileToSave (const juce::String& title, const juce::File& initialFile, const juce::String& pattern) override
    {
        dialogs.push_back ({ title, initialFile, pattern });

        if (answers.empty())
            return {};

        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }

    void openWithAssociatedApplication (const juce::File& file, std::function<void()> onNothingOpened) override
    {
        openings.push_back ({ "associated", {}, file, std::move (onNothingOpened) });
    }
    void openWithSystemDialog (const juce::File& file, std::function<void()> onNothingOpened) override
    {
        openings.push_back ({ "systemDialog", {}, file, std::move (onNothingOpened) });
    }
    void openWithApplication (const juce::String& command, const juce::File& file, std::function<void()> onNothingOpened) override
    {
        openings.push_back ({ "application", command, file, std::move (onNothingOpened) });
    }

    velmora::OverlayPlacer::HideToken showProgress (const juce::String& text, std::function<void()> onCancel) override
    {
        progressTexts.add (text);
        cancelProgress = std::move (onCancel);
        return {};
    }

    std::deque<juce::File> answers;
    std::vector<Dialog> dialogs;
    std::vector<Opening> openings;
    juce::StringArray progressTexts;
    std::function<void()> cancelProgress;
};
} // namespace controllers_test
