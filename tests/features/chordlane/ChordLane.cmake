# Tests of the chord lane: chord bar, chord-bar gestures and scrolling chords.
target_sources(features_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ChordBarTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChordBarTouchGesturesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScrollingChordsTest.cpp)

# Tests of the chord selector, the chord editor and the chord layer (against a fake edit controller).
target_sources(features_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ChordEditorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChordLayerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChordSelectorTest.cpp)

# The chord editor driven through the real chord-edit controller.
target_sources(features_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ChordEditorControllerTest.cpp)
