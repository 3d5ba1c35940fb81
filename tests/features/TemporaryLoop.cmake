# The temporary loop on the time line: markers strip, loop pause popup and the common gestures of
# the zoomable views, driven through real mouse events in a window and plain pointer events for
# touches.
target_sources(features_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CommonTouchGesturesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TemporaryLoopMarkersTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TemporaryLoopPauseEditorTest.cpp)

