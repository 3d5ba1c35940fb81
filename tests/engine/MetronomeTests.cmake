# The playback settings mapping, metronome clicks and count-in, in the engine's test executable.
target_sources(engine_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/MetronomeClicksTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MetronomeModelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PlaybackMappingTest.cpp)
