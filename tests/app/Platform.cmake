# Tests of the platform services: crash reports, opening files with outside applications, remote content.
target_sources(app_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CrashHandlerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CrashTextWriterTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DynamicContentTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LoopbackHttpServer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OutsideApplicationsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PlatformTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TutorialVideosTest.cpp)

# Stand-in for the crash-report program (and, copied, for file openers): records its arguments. The
# crash hook looks for "Faultcall" beside the executable, so it is built next to app_tests.
add_executable(lirado_fake_faultcall ${CMAKE_CURRENT_LIST_DIR}/ArgvRecorder.cpp)
set_target_properties(lirado_fake_faultcall PROPERTIES
    OUTPUT_NAME Faultcall
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(lirado_fake_faultcall PRIVATE lirado_warnings)
add_dependencies(app_tests lirado_fake_faultcall)
