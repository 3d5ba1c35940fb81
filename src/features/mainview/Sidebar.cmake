# The project sidebar: cover, title and artist, the info page with its bookmarks and sections lists,
# the switch to the key and time edit page, and the edit page's link to the edit controller.
target_sources(features PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/BookmarksList.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DefaultCoverPicture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditControllerKeyAndTimeEditing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProjectSidebar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProjectSidebarPage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SectionsList.cpp)
target_link_libraries(features PUBLIC controllers overlays)
