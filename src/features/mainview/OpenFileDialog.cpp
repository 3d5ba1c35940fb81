/*
 * Packs the caller's title, start folder, wildcards and desktop-dialog preference into an
 * open-file request and hands it to the shared velmora::FileDialog, whose answer, a file or
 * nothing, is returned unchanged.
 */
#include "features/mainview/OpenFileDialog.h"

#include "kit/FileDialog.h"

namespace velmora::Lirado::Features::MainView
{
std::optional<juce::File> OpenFileDialog::choose (velmora::ApplicationContext& application, const juce::String& title,
                                                  const juce::File& startFolder, const juce::String& patterns, bool preferDesktopDialog)
{
    velmora::FileDialog::Request request;
    request.kind = velmora::FileDialog::Kind::openFile;
    request.title = title;
    request.start = startFolder;
    request.patterns = patterns;
    request.preferDesktopDialog = preferDesktopDialog;
    return velmora::FileDialog::choose (application, request);
}
} // namespace velmora::Lirado::Features::MainView
