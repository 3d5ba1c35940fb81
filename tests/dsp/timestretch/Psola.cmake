# Tests of the pitch marks, PSOLA analysis and synthesis, split FFT and spectral envelope.
lirado_add_test(dsp_timestretch_psola_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/FFTSplitV3Test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/PitchMarksTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/PSOLAAnalysisTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/PSOLASynthesisTest.cpp
    LIBRARIES
        dsp_timestretch)
