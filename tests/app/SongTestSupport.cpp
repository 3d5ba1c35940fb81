// The song fixture apart from the frame fixture, so that tests which only use the frame fixture
// need not link the test song.
#include "FrameTestSupport.h"

#include "MessagePump.h"
#include "TestSong.h"

#include "model/Model.h"

namespace lirado::test
{
void SongFixture::SetUp()
{
    FrameFixture::SetUp();
    if (HasFatalFailure())
        return;

    writeSettingsFile();
    startApplication();
    if (openAsFromDisk)
        openTestSongAsFromDisk (app->getModel());
    else
        openTestSong (app->getModel());
    // Grid and listener work that opening posted.
    pumpMessagesFor (20);
}

void openTestSongAsFromDisk (velmora::Lirado::Model::Model& model)
{
    openTestSong (model);
    // The test song is written into the model directly, past the file controller that picks the
    // waveform for a song opened from disk.
    model.getFile().viewState.loopViewContent = velmora::Lirado::Model::ViewState::LoopViewContent::waveform;
}
} // namespace lirado::test
