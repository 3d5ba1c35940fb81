# Time-stretch engine: pitch marks, PSOLA analysis and synthesis, split FFT and spectral envelope.
target_sources(dsp_timestretch PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/FFTSplitV3.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KKF.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PitchMarks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PSOLAAnalysis.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PSOLASynthesis.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SimpleFIRFilter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SimpleIIRFilter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SpectralEnvelopeV3.cpp)
