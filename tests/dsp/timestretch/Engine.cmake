# Time-stretch engine: creation, factor setting, timing, pitch, channels, positions, allocation.
lirado_add_test(dsp_timestretch_engine_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/EngineTest.cpp
    LIBRARIES
        dsp_timestretch)
