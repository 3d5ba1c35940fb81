# The application frame: the application object, its main window, main menu, top bar and export
# menu, and the start-up sequence.
target_sources(app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Application.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ExportOutside.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KeyEventModifiers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LastProjectSettingsWriter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OpenSongServices.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StartupSequence.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VersionChecker.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WindowEventWakeUp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Views/EllipsisMenu.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Views/KeyCommandGate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Views/MainMenu.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Views/MainWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Views/MainWindowContent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Views/TopBar.cpp)

target_link_libraries(app PUBLIC kit model appearance controllers features overlays engine library plugins)
