# The export controller with the application's own openers: the loop notes open in the MIDI program.
target_sources(app_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ExportOutsideTest.cpp)
target_include_directories(app_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/controllers)
target_link_libraries(app_tests PRIVATE lirado_test_song)
