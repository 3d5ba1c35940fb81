# Tests of the power-of-two ring of samples.
target_sources(dsp_vector_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/RingBufferTest.cpp)
