# Beat-grid tool: runs the beats, sections and chords analysis of one song, or one re-analysis operation
# on a saved analysis state, and prints the resulting grid, sections and chords.
add_executable(beat_grid_tool ${CMAKE_CURRENT_LIST_DIR}/BeatGridTool.cpp)
target_link_libraries(beat_grid_tool PRIVATE processors lirado_warnings)
