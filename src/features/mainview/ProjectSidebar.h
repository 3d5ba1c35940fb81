#pragma once

#include "controllers/ControllerHost.h"
#include "features/mainview/CorrectionServices.h"
#include "kit/ColoredBox.h"
#include "kit/OverlayPlacer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora::Lirado::Features::MainView
{
class ProjectSidebarEditPage;
class ProjectSidebarPage;

/** The panel over the left edge of the main view while the view state's "isProjectSidebarShowing"
    is on: the song's cover, title and artist and album, then the info page or the key and time
    edit page, and at the bottom the "Edit Key & Time" button that switches the two (bound to the
    view state's "isProjectSidebarEditPageShowing", which outlives the sidebar, so a reopened
    sidebar shows the page last chosen).

    The owner shows it through the overlay placer, `width` pixels wide, and writes false into
    "isProjectSidebarShowing" when the overlay is hidden. The sidebar hides itself when that flag
    changes again and, synchronously, when the application shuts down. When correction mode comes on
    without the edit page (an undo or redo), the sidebar switches to the edit page, which owns the
    correction overlay. [message thread] */
class ProjectSidebar : public velmora::ColoredBox,
                       public velmora::OverlayPlacer::Overlay
{
public:
    /** The width the main view gives the sidebar. */
    static constexpr int width = 238;
    /** The height of the cover picture. */
    static constexpr int coverHeight = 238;

    /** A sidebar on `application`'s model and controllers. The edit page calls `editing`, or, when
        that is null, the application's edit controller. Everything given must outlive the sidebar.
        [allocates] */
    ProjectSidebar (ControllerHost& application, MainViewShellParts& shell, KeyAndTimeEditing* editing = nullptr);
    ~ProjectSidebar() override;

    /** The picture for the cover bytes `imageFileData`, or the built-in default cover when they are
        no image, scaled to `coverHeight` pixels high with its aspect kept; invalid only when even
        the default cannot be decoded. [allocates] */
    static juce::Image makeCoverImage (const juce::MemoryBlock& imageFileData);

    /** The parts, for tests. */
    juce::ImageComponent& getCover() noexcept;
    juce::Label& getTitleLabel() noexcept;
    juce::Label& getArtistLabel() noexcept;
    juce::Button& getEditKeyAndTimeButton() noexcept;
    ProjectSidebarPage& getInfoPage() noexcept;
    ProjectSidebarEditPage& getEditPage() noexcept;
    juce::Component& getMetadataHelpRegion() noexcept;
    juce::Component& getEditKeyAndTimeHelpRegion() noexcept;

    void resized() override;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (ProjectSidebar)
};
} // namespace velmora::Lirado::Features::MainView
