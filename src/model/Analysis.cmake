# The song analysis content of the document: chords, sections, notes and the analysis model that
# holds them with the beats and the results kept in memory.
target_sources(model PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Analysis.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Chord.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Chords.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Note.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NormalizationSpectrum.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Notes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Section.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Sections.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TimedIndexSet.cpp)
