# The plug-in window and its controller in the running application, with the gain fixtures of
# tests/scanner/fixtures (one with an editor) and, when installed, a plug-in of zam-plugins.
lirado_add_test(app_plugin_window_tests GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/CallLog.cpp
        ${CMAKE_CURRENT_LIST_DIR}/FrameTestSupport.cpp
        ${CMAKE_CURRENT_LIST_DIR}/PluginWindowControllerTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/PluginWindowTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/PluginWindowTestSupport.h
    LIBRARIES
        app)
add_dependencies(app_plugin_window_tests SondexGainFixture_VST3 SondexGainEditorFixture_VST3)
find_package(X11 REQUIRED)
target_link_libraries(app_plugin_window_tests PRIVATE X11::X11)

foreach(fixture Gain GainEditor)
    set(bundle_${fixture} "$<TARGET_GENEX_EVAL:Sondex${fixture}Fixture_VST3,$<TARGET_PROPERTY:Sondex${fixture}Fixture_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
endforeach()
target_compile_definitions(app_plugin_window_tests PRIVATE
    "GAIN_FIXTURE=\"${bundle_Gain}\""
    "GAIN_EDITOR_FIXTURE=\"${bundle_GainEditor}\"")

# Cases ending in "Alone" photograph the whole screen: they run while no other test runs.
lirado_run_tests_serially(app_plugin_window_tests [=[Alone$]=])
