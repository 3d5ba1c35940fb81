# The program on a disk still writing back: every call that changes a file below the test's home waits,
# and none may be made on the message thread once the window is shown (SlowDiskCalls). The program's
# symbols are exported so that the stacks of the calls found name its functions.
lirado_add_test(app_slow_disk_tests GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/NoDiskWaitTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/OpenSongFiles.cpp
    LIBRARIES
        app lirado_test_frame lirado_test_song lirado_slow_disk_calls)
set_target_properties(app_slow_disk_tests PROPERTIES ENABLE_EXPORTS ON)
# The stall meter measures how long the message thread keeps the window from answering: test processes
# sharing the cores meanwhile would stretch that time, so these cases run while no other test runs.
lirado_run_tests_serially(app_slow_disk_tests [=[^NoDiskWaitTest[.]]=])
