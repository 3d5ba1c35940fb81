# The plug-in scanner's tests run the built Sondex on the test plug-ins of tests/scanner/fixtures, and a
# fake Sondex (a shell script) that logs its runs.
target_sources(engine_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/PluginScannerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PluginScannerTestSupport.cpp)

add_dependencies(engine_tests
    Sondex
    SondexGainFixture_VST3
    SondexInstrumentFixture_VST3
    SondexCrashFixture_VST3
    SondexHangFixture_VST3
    SondexFloodFixture_VST3
    SondexErrorFloodFixture_VST3)

sondex_fixture_bundle(SondexGainFixture gain_bundle)
sondex_fixture_bundle(SondexInstrumentFixture instrument_bundle)
sondex_fixture_bundle(SondexCrashFixture crash_bundle)
sondex_fixture_bundle(SondexHangFixture hang_bundle)
sondex_fixture_bundle(SondexFloodFixture flood_bundle)
sondex_fixture_bundle(SondexErrorFloodFixture error_flood_bundle)

set_source_files_properties(
    ${CMAKE_CURRENT_LIST_DIR}/PluginScannerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PluginScannerTestSupport.cpp
    PROPERTIES COMPILE_DEFINITIONS
        "SONDEX_EXECUTABLE=\"$<TARGET_FILE:Sondex>\";SONDEX_GAIN_FIXTURE=\"${gain_bundle}\";SONDEX_INSTRUMENT_FIXTURE=\"${instrument_bundle}\";SONDEX_CRASH_FIXTURE=\"${crash_bundle}\";SONDEX_HANG_FIXTURE=\"${hang_bundle}\";SONDEX_FLOOD_FIXTURE=\"${flood_bundle}\";SONDEX_ERROR_FLOOD_FIXTURE=\"${error_flood_bundle}\";FAKE_SONDEX_PROGRAM=\"${CMAKE_CURRENT_LIST_DIR}/FakeSondex.sh\"")
