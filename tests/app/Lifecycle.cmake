# Tests of the Linux life layers: single-instance channel, the data folder's lock, SIGTERM watcher,
# settings hand-off.
lirado_add_test(app_lifecycle_tests GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/InstanceChannelTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ProgramLockTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/SettingsHandoffTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/TerminationSignalWatcherTest.cpp
    LIBRARIES
        app)
