# Tests of the tutorial's demo song: its audio is rendered twice and measured.
target_sources(library_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/DemoSongTest.cpp)
target_link_libraries(library_tests PRIVATE lirado_demo_song)
