# The main view's export commands: what they do and when they are active, with the export controller
# and the lead-sheet export overlay.
target_sources(features PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ExportActions.cpp)
target_link_libraries(features PUBLIC controllers overlays)
