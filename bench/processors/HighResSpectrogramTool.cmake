# High-resolution spectrogram tool: one pass over a song read through the local reader factory, and
# a speed comparison with aubio's pitch tracker over the same window and hop.
add_executable(hires_spectrogram_tool ${CMAKE_CURRENT_LIST_DIR}/HighResSpectrogramTool.cpp)
target_link_libraries(hires_spectrogram_tool PRIVATE processors library lirado_warnings)
