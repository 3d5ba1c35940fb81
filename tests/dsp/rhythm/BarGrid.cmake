# Tests of the bar and beat grid library: feature frames, data chunk, unit summaries, downbeat and
# section analysis, and its interface.
lirado_add_test(dsp_rhythm_bargrid_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/OstinelAnalysisTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/OstinelFeaturesTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/OstinelFeatSummaryTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/OstinelSummaryPostTest.cpp
    LIBRARIES
        dsp_rhythm)
