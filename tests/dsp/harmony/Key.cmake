lirado_add_test(dsp_harmony_key_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/KeyDetectionTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/PitchSalienceFeaturesTest.cpp
    LIBRARIES
        dsp_harmony)
