# The main view's waveform overview: the whole song with its sections, grid, bookmarks and the loop,
# edited through the range mouse helper of the controllers.
target_sources(features PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/WaveformOverview.cpp)
target_link_libraries(features PUBLIC controllers)
