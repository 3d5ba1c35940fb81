# Lirado started as a program on an X server of the test's own, with the gain test plug-in (installed in
# the home's ~/.vst3) on a song's live input: a preset picked in the plug-in window is kept by a quit and,
# once the background save has run, by a kill.
find_package(X11 REQUIRED)
lirado_add_test(app_live_input_plugin_program_tests GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/LiveInputPluginProgramTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/OpenSongFiles.cpp
    LIBRARIES
        app lirado_test_program)
target_link_libraries(app_live_input_plugin_program_tests PRIVATE X11::X11 X11::Xtst)
add_dependencies(app_live_input_plugin_program_tests Lirado SondexGainFixture_VST3)
sondex_fixture_bundle(SondexGainFixture live_input_gain_bundle)
target_compile_definitions(app_live_input_plugin_program_tests PRIVATE
    "LIRADO_EXECUTABLE=\"$<TARGET_FILE:Lirado>\""
    "GAIN_FIXTURE=\"${live_input_gain_bundle}\"")
lirado_use_jack_clients(app_live_input_plugin_program_tests [=[.]=])
