# Lirado started on an X server of the test's own from a home without settings, with a song: the
# start-up overlays are answered by clicks on their buttons, then playback goes through a running JACK
# server, or the unusable system default is reported.
lirado_add_test(app_first_start_program_tests GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/FirstStartProgramTest.cpp
    LIBRARIES
        app lirado_test_program)
target_compile_definitions(app_first_start_program_tests PRIVATE "LIRADO_EXECUTABLE=\"$<TARGET_FILE:Lirado>\"")
add_dependencies(app_first_start_program_tests Lirado Sondex)
lirado_use_jack_clients(app_first_start_program_tests [=[.]=])
