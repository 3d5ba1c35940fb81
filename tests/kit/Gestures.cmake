# Tests of the kit's touch and mouse gestures.
target_sources(kit_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ClickAggregationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DragOffsetTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TouchGestureRecognizerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UpDownEditingTest.cpp)
