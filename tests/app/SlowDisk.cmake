# The program on a disk still writing back: every call that changes a file below the test's home waits,
# and none may be made on the message thread once the window is shown (SlowDiskCalls); and the window
# answers while the settings and library are written slowly (SlowDiskTest). They run beside the other
# tests: the stall they bound is the part the program itself caused (MessageThreadStallMeter). The
# program's symbols are exported so that the stacks of the calls found name its functions.
lirado_add_test(app_slow_disk_tests GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/NoDiskWaitTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/OpenSongFiles.cpp
        ${CMAKE_CURRENT_LIST_DIR}/SlowDiskTest.cpp
    LIBRARIES
        app lirado_test_frame lirado_test_song lirado_slow_disk_calls)
set_target_properties(app_slow_disk_tests PROPERTIES ENABLE_EXPORTS ON)
