# The audio and plug-in pages, the plug-in search path row, the plug-in window's settings overlay, the
# scan progress overlay (with real scans by the built Sondex) and the amplifier search's result.
target_sources(overlays_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AmplitubeScanResultTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AudioSettingsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PluginSettingsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScanningProgressOverlayTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SearchPathSettingTest.cpp)
add_dependencies(overlays_tests Sondex)
target_compile_definitions(overlays_tests PRIVATE "SONDEX_EXECUTABLE=\"$<TARGET_FILE:Sondex>\"")
