# The power-of-two ring of samples used by delay lines and sliding analysis windows.
target_sources(dsp_vector PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/RingBuffer.cpp)
