# The chord lane's displays and gestures: the chord bar with its labels, the chord-bar gestures with
# the drag marker, and the scrolling chords; their calls into the chord editor and the engine.
target_sources(features PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ChordBar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChordBarTouchGestures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChordLaneActions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScrollingChords.cpp)

# The chord editor: the edit protocol (with its adapter to the chord-edit controller), the chord
# selector, the editor bar and its overlay, and the chord layer that owns the lane's views.
target_sources(features PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ChordEditControllerAdapter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChordEditing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChordEditor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChordLayer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChordSelector.cpp)
target_link_libraries(features PUBLIC controllers)
