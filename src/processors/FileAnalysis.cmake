# The per-file analysis job with the key detection and the key and beats adapters that connect it to
# the block processor.
target_sources(processors PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AnalysisAdapters.cpp
    ${CMAKE_CURRENT_LIST_DIR}/InitialAnalyzer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KeyDetector.cpp)
