# engine-play: plays an audio file for 3 s through the engine on the offline device or a JACK server and
# prints the play position and output peak every 0.5 s; its test runs it on both.
add_executable(engine-play ${CMAKE_CURRENT_LIST_DIR}/tools/EnginePlay.cpp)
target_link_libraries(engine-play PRIVATE engine library model lirado_test_support lirado_test_support_gui lirado_warnings)
target_include_directories(engine-play PRIVATE ${CMAKE_CURRENT_LIST_DIR})

target_sources(engine_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/EnginePlayTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EngineOnJackTest.cpp)
target_link_libraries(engine_tests PRIVATE lirado_test_program library)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/EnginePlayTest.cpp
    PROPERTIES COMPILE_DEFINITIONS "ENGINE_PLAY_EXECUTABLE=\"$<TARGET_FILE:engine-play>\"")
add_dependencies(engine_tests engine-play)
lirado_use_jack_clients(engine_tests [=[^(TypesListed/EngineFacadeOnJack|EngineOnJack|EnginePlayProgram)\.]=])
