# Linux layers of the program's life: the single-instance channel, the lock on the data folder, SIGTERM
# as a quit request, and the settings hand-off of a restart.
target_sources(app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/InstanceChannel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProgramLock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SettingsHandoff.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TerminationSignalWatcher.cpp)
