# Tests of the second-order filters, the waveform container and the coloured-waveform extractor.
target_sources(dsp_framework_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/HuestripTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SecondOrderFilterTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WaveformContainerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WaveformExtremesTest.cpp)
