# The lead-sheet export overlay, shown over a window of a fake application with a real export controller.
target_sources(overlays_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ExportLeadSheetOverlayTest.cpp)
target_include_directories(overlays_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/controllers)
target_link_libraries(overlays_tests PRIVATE controllers lirado_test_song)
