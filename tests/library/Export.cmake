# Tests of the exports: lead sheets against golden files, MIDI files read back with Debian's
# python3-mido (not with JUCE), failures that must keep the old file, and the example program.
find_program(LIRADO_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

target_sources(library_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ExportTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LeadSheetWriterTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MidiExportTest.cpp)
target_link_libraries(library_tests PRIVATE lirado_export_example_song)
target_compile_definitions(library_tests PRIVATE
    LIRADO_DEBIAN_PYTHON3="${LIRADO_DEBIAN_PYTHON3}"
    LIRADO_READ_MIDI_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/read_midi_file.py"
    LIRADO_EXPORT_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden"
    LIRADO_EXPORT_EXAMPLE_PROGRAM="$<TARGET_FILE:lirado-export-example>")
add_dependencies(library_tests lirado-export-example)
