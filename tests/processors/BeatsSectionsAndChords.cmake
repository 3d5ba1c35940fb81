# Tests of the beats, sections and chords processor: result building, the stored forms of the beat
# tracker's data, the first analysis of a synthetic song and the re-analysis of a stored analysis state
# (resources/AnalysedSongState.bin.gz, made by bench/processors/beat_grid_tool; see resources/README.md).
lirado_add_test(processors_beats_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/BeatGridReanalysisTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/BeatsSectionsAndChordsBlobsTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/BeatsSectionsAndChordsProcessorTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/BeatsSectionsAndChordsResultTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/AnalysisTestSong.cpp
    LIBRARIES
        processors)
target_compile_definitions(processors_beats_tests PRIVATE
    LIRADO_ANALYSED_SONG_STATE="${CMAKE_CURRENT_LIST_DIR}/resources/AnalysedSongState.bin.gz")

# The program that renders the synthetic song behind the stored analysis state (not a test).
add_executable(make_analysis_test_song
    ${CMAKE_CURRENT_LIST_DIR}/MakeAnalysisTestSong.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AnalysisTestSong.cpp)
target_link_libraries(make_analysis_test_song PRIVATE lirado_test_support lirado_warnings)
