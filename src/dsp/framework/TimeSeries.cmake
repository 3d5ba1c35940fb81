# The append-only time series of feature frames shared by the rhythm and harmony analysis libraries.
target_sources(dsp_framework PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/TimeSeries.cpp)
