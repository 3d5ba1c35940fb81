# Key and tuning detection, with the pitch-salience features it shares with the chord recogniser.
target_sources(dsp_harmony PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Downmix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/IterativeHSS.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Key.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KeyAnalysisChain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KeyDictionary.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KeyProfile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LogFreqSpectrum.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NormaliseL1.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PitchExtraction.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Quiral.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QuiralResultIf.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Resample.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SimpleChroma.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SpectralWhitening.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TuningFrequencyEstimation.cpp)
target_link_libraries(dsp_harmony PUBLIC dsp_timestretch musictheory)
