# The main view's shell: the working area with the overview, loop view, focus view and right bar,
# the play bar with its menus, the mixer menu and the faders.
target_sources(features PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/BottomBar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Fader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainWindowContent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MixerMenu.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RightBar.cpp)
target_link_libraries(features PUBLIC controllers engine)
