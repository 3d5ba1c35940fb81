# The bar and beat grid library: feature frames, data chunk, unit summaries, downbeat and section analysis.
target_sources(dsp_rhythm PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Ostinel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OstinelAnalysis.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OstinelDataChunk.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OstinelFeatSummary.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OstinelResult.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OstinelSummaryPost.cpp)
target_link_libraries(dsp_rhythm PUBLIC dsp_framework dsp_harmony dsp_timestretch)
