# Tests of the streaming and spectral building blocks.
target_sources(dsp_framework_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/BlockBufferTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DelayTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FftAlgorithmTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PushWrapperTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WeightedOverlapAddTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FftDomainAlgorithmWrapperTest.cpp)
