# Lirado started again and again under a window manager on a display of the test's own (skipped where
# openbox is not installed).
lirado_add_test(app_window_placement_program_tests GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/WindowPlacementProgramTest.cpp
    LIBRARIES
        app lirado_test_program)
target_compile_definitions(app_window_placement_program_tests PRIVATE "LIRADO_EXECUTABLE=\"$<TARGET_FILE:Lirado>\"")
add_dependencies(app_window_placement_program_tests Lirado)
lirado_use_jack_clients(app_window_placement_program_tests [=[.]=])
