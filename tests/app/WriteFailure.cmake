# Failures to write or read that the system refuses (settings, a handed-over song, the exports, the
# library's move and save): each is told with the file or folder and the system's reason.
lirado_add_test(app_write_failure_tests GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/WriteFailureTest.cpp
        ${CMAKE_SOURCE_DIR}/tests/support/ShortWrites.cpp
    LIBRARIES
        app)
target_include_directories(app_write_failure_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/controllers)
