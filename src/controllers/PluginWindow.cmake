# The controller that opens, fills, collapses and closes the plug-in window.
target_sources(controllers PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/PluginWindowController.cpp)
