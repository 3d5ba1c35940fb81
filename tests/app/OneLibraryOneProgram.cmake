# Lirado started on an X server of the test's own, with a second start beside it: handed over whole,
# however long its command line, or ended without touching the running program's data folder.
lirado_add_test(app_one_library_program_tests GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/OneLibraryOneProgramTest.cpp
    LIBRARIES
        app lirado_test_program)
target_compile_definitions(app_one_library_program_tests PRIVATE "LIRADO_EXECUTABLE=\"$<TARGET_FILE:Lirado>\"")
add_dependencies(app_one_library_program_tests Lirado)
lirado_use_jack_clients(app_one_library_program_tests [=[.]=])
