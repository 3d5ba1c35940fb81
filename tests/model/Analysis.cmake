# Tests of the song analysis content: chords, sections, notes and the analysis model.
target_sources(model_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AnalysisTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AnalysisTestSupport.h
    ${CMAKE_CURRENT_LIST_DIR}/ChordsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NormalizationSpectrumTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NotesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SectionsTest.cpp)
