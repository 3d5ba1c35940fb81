# The measuring programs that run the program's song file services and analysis on a file of the
# command line (bench/processors, bench/eval), given damaged files: they refuse what the program refuses.
if(NOT LIRADO_BUILD_BENCH)
    return()
endif()

lirado_add_test(processors_song_tools_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/SongToolsTest.cpp
    LIBRARIES
        processors)
target_compile_definitions(processors_song_tools_tests PRIVATE
    "SONG_FILE_TOOL=\"$<TARGET_FILE:song_file_tool>\""
    "ANALYSIS_EVAL_TOOL=\"$<TARGET_FILE:lirado_analysis_eval>\"")
add_dependencies(processors_song_tools_tests song_file_tool lirado_analysis_eval)
