# The preferences view: setting rows and pages, the groups in their scrolling view, the general,
# plug-in, default-apps, project-library and audio pages and the keyboard-shortcut editor.
target_sources(overlays PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AudioSettings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GeneralPages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GroupHeader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KeyboardSettings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PluginSettings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PreferencesServices.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PreferencesView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SearchPathSetting.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SettingRows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ValueSources.cpp)
