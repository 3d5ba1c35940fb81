# Tests of the append-only time series.
target_sources(dsp_framework_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/TimeSeriesTest.cpp)
