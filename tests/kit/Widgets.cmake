# Tests of the kit's widgets.
target_sources(kit_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AlternatingListTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SpinnerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WidgetBoxesTest.cpp)
