# The environment of tests that start the real Lirado program: a private home, a JACK dummy server of
# the test's own and a seeded settings file.
add_library(lirado_test_program STATIC
    ${CMAKE_CURRENT_LIST_DIR}/JackTestServer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PrivateDisplay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProcessOfTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProgramProcess.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProgramTestEnvironment.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShownComponents.cpp)
target_include_directories(lirado_test_program PUBLIC ${CMAKE_CURRENT_LIST_DIR})
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIRADO_TEST_JACK REQUIRED IMPORTED_TARGET jack)
find_package(SQLite3 REQUIRED)
target_link_libraries(lirado_test_program
    PUBLIC lirado_juce model GTest::gtest X11::X11 X11::Xtst
    PRIVATE lirado_warnings lirado_test_support_gui PkgConfig::LIRADO_TEST_JACK SQLite::SQLite3)

lirado_add_test(support_program_tests GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/PrivateDisplayTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ProgramTestEnvironmentTest.cpp
    LIBRARIES
        lirado_test_program SQLite::SQLite3)
lirado_use_jack_clients(support_program_tests [=[.]=])
