# The main playback graph, rendered offline, in the engine's test executable.
target_sources(engine_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/EngineProcessorTest.cpp)
