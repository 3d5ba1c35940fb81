# Lirado started with two amplifier plug-ins in the user's plug-in folder: the start-up search finds them
# (through the Sondex beside the program) and the known list keeps them.
lirado_add_test(app_plugin_startup_tests GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/PluginStartupTest.cpp
    LIBRARIES
        app)
target_link_libraries(app_plugin_startup_tests PRIVATE lirado_test_program)
add_dependencies(app_plugin_startup_tests Lirado Sondex SondexGainFixture_VST3)
sondex_fixture_bundle(SondexGainFixture gain_bundle)
target_compile_definitions(app_plugin_startup_tests PRIVATE
    "LIRADO_EXECUTABLE=\"$<TARGET_FILE:Lirado>\""
    "GAIN_FIXTURE=\"${gain_bundle}\"")
# The case photographs the whole screen: it runs while no other test runs.
lirado_run_tests_serially(app_plugin_startup_tests [=[Alone$]=])
lirado_use_jack_clients(app_plugin_startup_tests [=[.]=])
