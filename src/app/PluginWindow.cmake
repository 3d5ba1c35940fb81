# The plug-in window with its toolbar, the X11 stacking order that keeps it in front, and what the plug-in window controller is given to reach it.
target_sources(app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Views/PluginWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Views/PluginWindowParts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WindowStacking.cpp)
