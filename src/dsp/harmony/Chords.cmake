# Chord recognition: chord values and result, chord states and dictionary, front end, decoding.
target_sources(dsp_harmony PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CFerlo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChordTemplateGenerator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChordTemplateSet.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Chromagram2ChordSequenceMapper.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FerloChord.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FerloDataChunk.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FerloDictionary.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FerloFrontEnd.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FerloGlobals.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FerloPitchExtraction.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FerloResult.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Viterbi.cpp)
# The beat grid is used through its header-only interface (CMettraResultIf): no link to the rhythm library.
target_link_libraries(dsp_harmony PUBLIC dsp_framework)
