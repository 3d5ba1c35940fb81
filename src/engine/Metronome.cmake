# Message-thread functions the engine runs on model changes: the playback settings mapping, the
# metronome's clicks and sequence, and the count-in.
target_sources(engine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/MetronomeClicks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PlaybackMapping.cpp)
target_link_libraries(engine PUBLIC model)
