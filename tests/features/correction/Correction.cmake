# Beat-grid correction and the key and time page: the bar selection layer, the correction overlay and
# the page, driven through real mouse events in a window against a recording edit controller.
target_sources(features_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/BarSelectionLayerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CorrectionOverlayTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CorrectionScreenshotTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProjectSidebarEditPageTest.cpp)
