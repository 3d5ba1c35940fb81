# Lirado started on an X server of the test's own with audio devices that cannot open or go away: the
# reason shown on the start-up's audio set-up (a JACK server that does not run named), and a JACK server
# that ends and starts again while a song plays or while the audio set-up shows.
lirado_add_test(app_audio_device_program_tests GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/AudioDeviceProgramTest.cpp
    LIBRARIES
        app lirado_test_program)
target_compile_definitions(app_audio_device_program_tests PRIVATE "LIRADO_EXECUTABLE=\"$<TARGET_FILE:Lirado>\"")
add_dependencies(app_audio_device_program_tests Lirado Sondex)
lirado_use_jack_clients(app_audio_device_program_tests [=[.]=])
