# The main view's time-line foundations: position managers, beat marks and bar numbers, play cursor,
# navigation buttons and the waveform drawer; the shared controls: button with drop-up menu, up-down
# editors and the baseline label.
target_sources(features PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/BeatMarks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ButtonWithMenu.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FrequencyPositionManager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LabelAlignedToBaseline.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NavigationButtonsLayer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PlayCursorLayer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TimePositionManager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UpDownEditor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WaveformDrawer.cpp)
target_link_libraries(features PUBLIC model appearance)
