# The focus view: the animated focus display (rendered on a thread of its own, in software) and the
# focus view content with its selection rectangle, axis labels and expand/collapse button.
target_sources(features PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AfterglowFilter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AnimatedFocusDisplay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AzimuthGridLabels.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ExpandCollapseButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Focus.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FrequencyGridLabels.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LoopViewContent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SelectionRectangle.cpp)
# The focus points are the engine's own records.
target_link_libraries(features PUBLIC model appearance engine)
