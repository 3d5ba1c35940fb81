# The beats, sections and chords processor: drives the beat tracker, the bar and section library and the
# chord recogniser, keeps their intermediate states and re-analyses stored states without the audio.
target_sources(processors PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/BeatGridReanalysis.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BeatsSectionsAndChordsBlobs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BeatsSectionsAndChordsProcessor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BeatsSectionsAndChordsProcessorImpl.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ThrowIfError.cpp)
target_link_libraries(processors PUBLIC dsp_rhythm dsp_harmony)
