# The library view: the grouped song cards, the search field, the bottom bar and the content that
# holds them; and the separator line that the application's menus share.
target_sources(features PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/BottomBar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CoverCache.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GroupedItemList.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainWindowContent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SearchField.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SeparatorLine.cpp)
target_link_libraries(features PUBLIC model appearance)
