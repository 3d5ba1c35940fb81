# The exports of the open song: lead-sheet writers (ChordPro and plain text), the MIDI file of notes
# and chords, the bar-range text, and the writer that replaces a target only with a complete file.
target_sources(library PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/BarRangeText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ExportFileWriter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LeadSheetWriter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MidiExport.cpp)

# The example song of the exports, for the example program and the export tests.
add_library(lirado_export_example_song STATIC
    ${CMAKE_CURRENT_LIST_DIR}/tools/ExportExampleSong.cpp)
target_link_libraries(lirado_export_example_song
    PUBLIC model
    PRIVATE lirado_warnings)

# Writes every export of the example song into a folder.
add_executable(lirado-export-example ${CMAKE_CURRENT_LIST_DIR}/tools/ExportExample.cpp)
target_link_libraries(lirado-export-example PRIVATE library lirado_export_example_song lirado_warnings)
