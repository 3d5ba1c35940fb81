# The package crash test: a helper program imports or exports a package in a loop and the test kills it.
add_executable(package_crash_helper ${CMAKE_CURRENT_LIST_DIR}/PackageCrashHelper.cpp)
target_link_libraries(package_crash_helper PRIVATE controllers engine GTest::gtest lirado_warnings)
target_sources(controllers_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/PackageCrashTest.cpp)
target_compile_definitions(controllers_tests PRIVATE PACKAGE_CRASH_HELPER="$<TARGET_FILE:package_crash_helper>")
add_dependencies(controllers_tests package_crash_helper)
