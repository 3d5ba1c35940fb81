# Tests of the application frame: application interface, main window, main menu, top bar, export
# menu, start-up sequence and shutdown. Each case builds a whole application in its own process.
lirado_add_test(app_frame_tests GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/ApplicationInterfaceTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CommandTableTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/EllipsisMenuTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/FrameScreenshots.cpp
        ${CMAKE_CURRENT_LIST_DIR}/HelpModeTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/MainMenuTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/MainWindowTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/OpenSongFiles.cpp
        ${CMAKE_CURRENT_LIST_DIR}/SongTestSupport.cpp
        ${CMAKE_CURRENT_LIST_DIR}/StartupOverlaysTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/StartupSequenceTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/TimelineFoundationsTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/WindowEventQueueTest.cpp
    LIBRARIES
        app lirado_test_frame lirado_test_song)
target_sources(app_frame_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/LoopbackHttpServer.cpp)
# The help test reads what the README says of the help key.
target_compile_definitions(app_frame_tests PRIVATE LIRADO_README_FILE="${CMAKE_SOURCE_DIR}/README.md")
# The first start's demo song is compared with the demo song's own analysis.
target_link_libraries(app_frame_tests PRIVATE lirado_demo_song)

# Cases whose names end in "Keyboard" need the X keyboard focus, which every window of another test
# process takes away, and those ending in "Alone" photograph the whole screen: they run while no
# other test runs.
lirado_run_tests_serially(app_frame_tests [=[(Keyboard|Alone)$]=])

# Lirado itself, started as a separate process (with a JACK dummy server and seeded settings of each
# test's own): close request, SIGTERM, second start, screenshot.
find_package(X11 REQUIRED)
target_sources(app_frame_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/LiradoProcessTest.cpp)
target_compile_definitions(app_frame_tests PRIVATE LIRADO_EXECUTABLE="$<TARGET_FILE:Lirado>")
target_link_libraries(app_frame_tests PRIVATE X11::X11 X11::Xtst lirado_test_program)
add_dependencies(app_frame_tests Lirado)
lirado_use_jack_clients(app_frame_tests [=[^LiradoProcessTest\.]=])
