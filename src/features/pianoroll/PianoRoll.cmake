# The piano roll: spectrogram view with its cached whole-song image, keyboard and pitch rows, touch
# gestures and the pitch tooltip; the notes and their editing, the edit toolbar and the piano-roll
# loop-view content.
target_sources(features PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CachedSpectrogramImage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditToolbar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Keyboard.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LoopViewContent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NoteComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NoteEditCalls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NotesLayer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PianoRollActions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PianoRollTouchGestures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PitchEnergies.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PitchLinesLayer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PitchTooltip.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ZoomBoundsSpectrogramView.cpp)
