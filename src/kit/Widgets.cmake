# Small widgets of the kit: coloured and gradient boxes, a label without editor menu, the alternating
# list, the spinner and the processing animation, and the help-mode tooltip properties.
target_sources(kit PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AlternatingList.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ColoredBox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProcessingAnimation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Spinner.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TooltipIdAndMode.cpp)
