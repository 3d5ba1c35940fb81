# Tests of the library view: grouping, layout, selection and covers of the song list, and the content
# with its search field and bottom bar.
target_sources(features_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/GroupedItemListTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LibraryViewContentTest.cpp)
target_include_directories(features_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
