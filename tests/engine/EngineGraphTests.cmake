# The main playback graph, rendered offline, in the engine's test executable.
target_sources(engine_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/EngineProcessorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PositionHistoryTest.cpp)
# The engine facade over the graphs, following a document model, on the offline device.
target_sources(engine_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/EngineFacadeTest.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/FailingReads.cpp)
target_link_libraries(engine_tests PRIVATE lirado_test_song)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/EngineFacadeTest.cpp
    PROPERTIES COMPILE_DEFINITIONS "SONDEX_GAIN_FIXTURE=\"${gain_bundle}\"")
# Fresh starts of playback as a real device plays them, measured against the song heard.
target_sources(engine_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/HeardWhereItPlaysTest.cpp)
