# The whole playback graph: metronome against song, and latencies as a device plays it.
add_executable(metronome_sync_check MetronomeSyncCheck.cpp)
target_link_libraries(metronome_sync_check PRIVATE engine lirado_test_support lirado_warnings)
target_include_directories(metronome_sync_check PRIVATE ${CMAKE_SOURCE_DIR}/tests/engine)

add_executable(latency_check LatencyCheck.cpp)
target_link_libraries(latency_check PRIVATE engine features lirado_test_support lirado_warnings)
target_include_directories(latency_check PRIVATE ${CMAKE_SOURCE_DIR}/tests/engine)

# What a switch to another sample rate costs the message thread, whole and node by node.
add_executable(device_switch_timing DeviceSwitchTiming.cpp)
target_link_libraries(device_switch_timing PRIVATE engine lirado_test_support lirado_test_support_gui lirado_test_program lirado_warnings)
