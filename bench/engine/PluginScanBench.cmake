# Parallel against one-by-one scanning of the installed zam-plugins with the real Sondex.
add_executable(plugin_scan_bench ${CMAKE_CURRENT_LIST_DIR}/PluginScanBench.cpp)
target_link_libraries(plugin_scan_bench PRIVATE engine lirado_warnings)
target_compile_definitions(plugin_scan_bench PRIVATE SONDEX_EXECUTABLE="$<TARGET_FILE:Sondex>")
add_dependencies(plugin_scan_bench Sondex)
