# Tests of the piano roll's notes and note editing, its edit toolbar and its loop-view content,
# driven with the mouse through a window's peer.
target_sources(features_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/EditToolbarTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NotesLayerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PianoRollContentTest.cpp)
