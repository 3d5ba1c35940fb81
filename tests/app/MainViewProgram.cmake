# Lirado started as a program on an X server of the test's own (1600 x 1000) with a generated song: the
# assembled main view, the piano roll with the focus view, and the preferences reached by key.
find_package(X11 REQUIRED)
lirado_add_test(app_main_view_program_tests GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/MainViewProgramTest.cpp
    LIBRARIES
        app lirado_test_program)
target_link_libraries(app_main_view_program_tests PRIVATE X11::X11 X11::Xtst)
target_compile_definitions(app_main_view_program_tests PRIVATE "LIRADO_EXECUTABLE=\"$<TARGET_FILE:Lirado>\"")
add_dependencies(app_main_view_program_tests Lirado)
lirado_use_jack_clients(app_main_view_program_tests [=[.]=])
