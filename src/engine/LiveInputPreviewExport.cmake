# The live-input graph with its hosted plug-in, the library preview player and the offline audio-loop
# exporter.
target_sources(engine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AudioLoopExporter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LibraryPreviewPlayer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LiveInputProcessor.cpp)
# Cancellation tokens and the application's life-cycle listener.
target_link_libraries(engine PUBLIC kit)
