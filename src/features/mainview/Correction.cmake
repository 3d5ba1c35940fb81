# Beat-grid correction and the sidebar's key and time page: the bar selection layer, the correction
# overlay over the main window, and the page that owns it (its reset question is a message overlay).
target_sources(features PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/BarSelectionLayer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CorrectionOverlay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProjectSidebarEditPage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SidebarIconButton.cpp)
target_link_libraries(features PUBLIC overlays)
