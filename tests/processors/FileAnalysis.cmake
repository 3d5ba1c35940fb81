# Tests of the per-file analysis job, the key detection and the key and beats adapters. The job
# delivers on the message thread, so they run on it (GUI test main) and pump its messages.
lirado_add_test(processors_analysis_tests GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/FileAnalysisTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/KeyDetectorTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/AnalysisTestSong.cpp
    LIBRARIES
        processors)
