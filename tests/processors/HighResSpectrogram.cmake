# Tests of the high-resolution spectrogram: the peak list, the peak picker, the harmonic-sum spectrum
# calculator, and the spectrogram thread (which posts to the message thread, hence the GUI test main).
lirado_add_test(processors_hires_tests GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/HighResSpectrogramProcessorTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/PeakSpectrumTest.cpp
    LIBRARIES
        processors)
