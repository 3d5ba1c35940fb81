# The program on a disk still writing back: every call that changes a file below the test's home waits,
# and none may be made on the message thread once the window is shown (SlowDiskCalls); and the window
# answers while the settings and library are written slowly (SlowDiskTest); the plug-in window's presets
# are among the flows. They run beside the other tests: the stall they bound is the part the program
# itself caused (MessageThreadStallMeter). The program's symbols are exported so that the stacks of the
# calls found name its functions.
lirado_add_test(app_slow_disk_tests GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/NoDiskWaitTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/OpenSongFiles.cpp
        ${CMAKE_CURRENT_LIST_DIR}/SlowDiskTest.cpp
    LIBRARIES
        app lirado_test_frame lirado_test_song lirado_slow_disk_calls)
set_target_properties(app_slow_disk_tests PROPERTIES ENABLE_EXPORTS ON)
# The user presets of the gain test plug-in with an editor, saved from the plug-in window's toolbar.
add_dependencies(app_slow_disk_tests SondexGainEditorFixture_VST3)
sondex_fixture_bundle(SondexGainEditorFixture slow_disk_gain_editor_bundle)
target_compile_definitions(app_slow_disk_tests PRIVATE "GAIN_EDITOR_FIXTURE=\"${slow_disk_gain_editor_bundle}\"")
# The flows of a whole session paint new songs for the first time, work whose cost on the message thread
# grows with every program beside it on the cores (memory and caches are shared, not only the cores):
# that case runs while no other test runs.
lirado_run_tests_serially(app_slow_disk_tests [=[^NoDiskWaitTest[.]NoDiskWaitOnTheMessageThreadInAnyFlow$]=])
