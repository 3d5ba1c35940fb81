# Lirado started on an X server of the test's own with a damaged project package on its command line:
# it shows why the project could not be imported and stays up; a pipe named as a package, handed over,
# is refused and does not hold the package handed after it.
lirado_add_test(app_damaged_package_program_tests GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/DamagedPackageProgramTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/OpenSongFiles.cpp
    LIBRARIES
        app lirado_test_program lirado_test_damaged_packages)
target_compile_definitions(app_damaged_package_program_tests PRIVATE "LIRADO_EXECUTABLE=\"$<TARGET_FILE:Lirado>\"")
add_dependencies(app_damaged_package_program_tests Lirado)
lirado_use_jack_clients(app_damaged_package_program_tests [=[.]=])
