# The audio-loop exporter: a command-line export and a benchmark against the Rubber Band program
# (rubberband-cli) on the same loop.
add_executable(loop_export ${CMAKE_CURRENT_LIST_DIR}/LoopExportTool.cpp)
target_link_libraries(loop_export PRIVATE engine lirado_test_support lirado_warnings)
target_include_directories(loop_export PRIVATE ${CMAKE_SOURCE_DIR}/tests/engine)

add_executable(loop_export_bench ${CMAKE_CURRENT_LIST_DIR}/LoopExportBench.cpp)
target_link_libraries(loop_export_bench PRIVATE engine lirado_test_support lirado_warnings)
target_include_directories(loop_export_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/engine)
