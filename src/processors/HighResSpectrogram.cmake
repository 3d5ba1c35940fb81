# The high-resolution spectrogram of the piano roll: the peak list with its peak picker, the
# harmonic-sum spectrum calculator and the thread that runs them over the visible range.
target_sources(processors PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/HarmonicSumSpectrumCalculator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HighResSpectrogramProcessor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PeakPicker.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PeakSpectrum.cpp)
