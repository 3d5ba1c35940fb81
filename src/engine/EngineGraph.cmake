# The main playback graph over the engine's nodes.
target_sources(engine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/EngineProcessor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PositionHistory.cpp)
