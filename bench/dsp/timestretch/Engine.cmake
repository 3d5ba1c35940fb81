# The command-line stretch tool (stretches and pitch-shifts a WAV file with the engine).
add_executable(timestretch_tool ${CMAKE_CURRENT_LIST_DIR}/StretchTool.cpp)
target_link_libraries(timestretch_tool PRIVATE dsp_timestretch lirado_test_support lirado_warnings)
target_include_directories(timestretch_tool PRIVATE ${CMAKE_SOURCE_DIR}/tests/dsp/timestretch ${CMAKE_CURRENT_LIST_DIR})

# Our engine against Rubber Band (faster and finer engines, real-time mode) on the same inputs.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIRADO_RUBBERBAND REQUIRED IMPORTED_TARGET rubberband)
add_executable(timestretch_engine_comparison ${CMAKE_CURRENT_LIST_DIR}/EngineComparison.cpp)
target_link_libraries(timestretch_engine_comparison PRIVATE dsp_timestretch lirado_test_support lirado_warnings
                      PkgConfig::LIRADO_RUBBERBAND)
target_include_directories(timestretch_engine_comparison PRIVATE ${CMAKE_SOURCE_DIR}/tests/dsp/timestretch ${CMAKE_CURRENT_LIST_DIR})
