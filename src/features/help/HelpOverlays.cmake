# Help mode: the tooltip popup, the help overlay with its markers, help panel and tutorials button,
# and the help button of the top bar.
target_sources(features PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/HelpButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HelpButtonMarker.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TooltipClientMarker.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TooltipOverlay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TooltipPopup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HelpBoxButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TutorialsButton.cpp)
