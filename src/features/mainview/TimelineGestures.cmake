# The temporary loop on the time line: the markers strip, the loop pause popup, the gestures that
# every zoomable time-line view shares, and the calls they make on the controllers and the engine.
target_sources(features PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CommonTouchGestures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TemporaryLoopMarkers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TemporaryLoopPauseEditor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TimelineCalls.cpp)
