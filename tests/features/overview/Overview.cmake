# Tests of the main view's waveform overview: the strip, its marks and mouse handling, its section
# boxes and labels and its bookmark stars, over the view-state and section controllers; damaged
# project packages opened through the file controller and painted.
target_sources(features_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/DamagedPackageTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OverviewSectionsAndBookmarksTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WaveformOverviewTest.cpp)
target_link_libraries(features_tests PRIVATE lirado_test_damaged_packages)
