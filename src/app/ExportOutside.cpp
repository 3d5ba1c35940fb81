/*
 * Connects the export controller to the desktop and to the application's own windows. Each
 * override passes its arguments on to one application service and keeps nothing between calls, so
 * the class holds no export state. The save dialog answers before the call returns, whereas the
 * openers report a failure through the callback handed to them.
 */
#include "app/ExportOutside.h"

#include "app/OutsideApplications.h"
#include "kit/FileDialog.h"
#include "overlays/ProgressOverlay.h"

namespace velmora::Lirado
{
namespace
{
class ApplicationExportOutside : public ExportController::Outside
{
public:
    explicit ApplicationExportOutside (velmora::ApplicationContext& applicationToUse) : application (applicationToUse) {}

    juce::File chooseFileToSave (const juce::String& title, const juce::File& initialFile, const juce::String& pattern) override
    {
        // The dialog takes its keys as the main window does under a dialog: Ctrl+Q still quits.
        velmora::FileDialog::Request request;
        request.kind = velmora::FileDialog::Kind::saveFile;
        request.title = title;
        request.start = initialFile;
        request.patterns = pattern;
        // No chosen file comes back as an empty juce::File, so the controller has to test for that
        // before it writes.
        return velmora::FileDialog::choose (application, request).value_or (juce::File());
    }

    void openWithAssociatedApplication (const juce::File& file, std::function<void()> onNothingOpened) override
    {
        // The desktop's opener starts the application associated with the file's type.
        velmora::openFileWithSystemDialog (file.getFullPathName(), std::move (onNothingOpened));
    }

    void openWithSystemDialog (const juce::File& file, std::function<void()> onNothingOpened) override
    {
        // Makes the same call as openWithAssociatedApplication, so a change to either affects how
        // the two relate.
        velmora::openFileWithSystemDialog (file.getFullPathName(), std::move (onNothingOpened));
    }

    void openWithApplication (const juce::String& commandTemplate, const juce::File& file,
                              std::function<void()> onNothingOpened) override
    {
        velmora::openFileWithApplication (commandTemplate, file.getFullPathName(), std::move (onNothingOpened));
    }

    velmora::OverlayPlacer::HideToken showProgress (const juce::String& text, std::function<void()> onCancel) override
    {
        return ProgressOverlay::show (application, text, std::move (onCancel));
    }

private:
    // Not owned: it must outlive this object, because the dialog and the overlay are opened on it.
    velmora::ApplicationContext& application;
};
} // namespace

std::unique_ptr<ExportController::Outside> createExportOutside (velmora::ApplicationContext& application)
{
    return std::make_unique<ApplicationExportOutside> (application);
}
} // namespace velmora::Lirado
