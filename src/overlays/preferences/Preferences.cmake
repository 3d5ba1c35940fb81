# The preferences view: setting rows and pages, the groups in their scrolling view, the general,
# default-apps and project-library pages and the keyboard-shortcut editor.
target_sources(overlays PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/GeneralPages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GroupHeader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KeyboardSettings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PreferencesServices.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PreferencesView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SettingRows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ValueSources.cpp)
