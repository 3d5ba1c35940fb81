# Tests of the beat tracker's analysis flow: features, bar and downbeat estimation, the tracker of
# creation mode 1.
lirado_add_test(dsp_rhythm_analysis_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/DownbeatTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/Mettra3Test.cpp
    LIBRARIES
        dsp_rhythm)
