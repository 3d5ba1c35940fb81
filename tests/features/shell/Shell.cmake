# Tests of the main view's shell: layout and load states, the play bar with its menus, the right bar
# and the mixer menu, and each of their gestures as an undo step of its own, in a window under the display.
target_sources(features_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/MainViewShellTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MixerAndRightBarTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PlayBarTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShellUndoStepsTest.cpp)
