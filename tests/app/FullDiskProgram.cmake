# Lirado started as a program whose home is a 64 MB tmpfs of the test's own that fills up while songs are
# opened (root only; skipped elsewhere).
lirado_add_test(app_full_disk_program_tests GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/FullDiskProgramTest.cpp
    LIBRARIES
        app lirado_test_program)
target_compile_definitions(app_full_disk_program_tests PRIVATE "LIRADO_EXECUTABLE=\"$<TARGET_FILE:Lirado>\"")
add_dependencies(app_full_disk_program_tests Lirado)
lirado_use_jack_clients(app_full_disk_program_tests [=[.]=])
