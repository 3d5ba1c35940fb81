# Touch and mouse gestures of the kit: click aggregation, source tracking, gesture recognition,
# drag-offset animation and up/down editing.
target_sources(kit PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ComponentWithAnimatableDragOffset.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConsecutiveClickAggregator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DisplayLengths.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MouseTracker.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MultiFingerTapAggregator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PointerEvent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TouchGestureRecognizer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UpDownEditorMouseInteraction.cpp)
