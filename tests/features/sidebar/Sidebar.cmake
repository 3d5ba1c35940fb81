# The project sidebar, its info page and its bookmarks and sections lists, in windows driven by real
# mouse events over the real bookmark, section and view-state controllers.
target_sources(features_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ProjectSidebarTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SidebarEditControllerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SidebarInfoPageTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SidebarListsTest.cpp)
