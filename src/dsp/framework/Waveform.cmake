# Second-order filters, the waveform container with its iterator, and the coloured-waveform extractor.
target_sources(dsp_framework PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AmplitudeExtractor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ColorExtractor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Filter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Huestrip.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SecondOrderFilterBase.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SecondOrderHighPassFilter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SecondOrderLowPassFilter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WaveformContainer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WaveformExtremes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WaveformIterator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WaveformSample.cpp)
