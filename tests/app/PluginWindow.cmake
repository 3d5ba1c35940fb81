# The plug-in window and its controller in the running application, with the gain fixtures of
# tests/scanner/fixtures (one with an editor) and, when installed, a plug-in of zam-plugins; and the
# live-input plug-in's settings kept with the song and its bookmarks.
lirado_add_test(app_plugin_window_tests GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/LiveInputPluginStateTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/OpenSongFiles.cpp
        ${CMAKE_CURRENT_LIST_DIR}/PluginWindowControllerTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/PluginWindowTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/PluginWindowTestSupport.h
    LIBRARIES
        app lirado_test_frame lirado_test_song)
add_dependencies(app_plugin_window_tests SondexGainFixture_VST3 SondexGainEditorFixture_VST3)
find_package(X11 REQUIRED)
target_link_libraries(app_plugin_window_tests PRIVATE X11::X11)

sondex_fixture_bundle(SondexGainFixture bundle_Gain)
sondex_fixture_bundle(SondexGainEditorFixture bundle_GainEditor)
target_compile_definitions(app_plugin_window_tests PRIVATE
    "GAIN_FIXTURE=\"${bundle_Gain}\""
    "GAIN_EDITOR_FIXTURE=\"${bundle_GainEditor}\"")

# Cases ending in "Alone" photograph the whole screen: they run while no other test runs.
lirado_run_tests_serially(app_plugin_window_tests [=[Alone$]=])
