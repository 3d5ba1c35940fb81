# The help mode: tooltip popup placement and sizes, the help overlay over a window of described
# components, tooltip mode and the help button, driven through the window's peer.
target_sources(features_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/HelpOverlaysTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TooltipPopupTest.cpp)
