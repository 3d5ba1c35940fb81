# Tests of the FFT objects, the portable FFT, cross-correlation and the block source buffer.
target_sources(dsp_vector_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/BlockSourceBufferTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FftCrossCorrelationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FftTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PortableFftTest.cpp)
