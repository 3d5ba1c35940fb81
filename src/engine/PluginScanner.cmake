# The out-of-process plug-in scanner: starts Sondex for every plug-in file and reads its results back.
target_sources(engine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/PluginScanner.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScanFinishedListener.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScannerChildProcess.cpp)
