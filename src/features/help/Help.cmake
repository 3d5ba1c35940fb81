# Help mode: the tooltip texts of components (help-mode properties, command buttons, drop-up buttons).
target_sources(features PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/TooltipInfo.cpp)
