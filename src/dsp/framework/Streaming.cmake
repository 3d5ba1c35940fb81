# Streaming and spectral building blocks: block buffer, push wrapper, delay, FFT and inverse FFT,
# weighted overlap-add and FFT-domain wrappers.
target_sources(dsp_framework PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/BlockBuffer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Delay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Fft.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FftBase.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FftDomainAlgorithmWrapper.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Ifft.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PushWrapper.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WeightedOverlapAddStep.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WeightedOverlapAddWrapper.cpp)
