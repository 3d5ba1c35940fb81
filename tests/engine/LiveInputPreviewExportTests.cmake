# The live-input graph (with the gain test plug-in of tests/scanner/fixtures and, when installed,
# zam-plugins), the library preview player on the offline device and the audio-loop exporter.
target_sources(engine_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AudioLoopExporterTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LibraryPreviewPlayerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LiveInputProcessorTest.cpp)
# The preview tests read through the real local reader factory.
target_link_libraries(engine_tests PRIVATE library)

set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/LiveInputProcessorTest.cpp
    PROPERTIES COMPILE_DEFINITIONS "SONDEX_GAIN_FIXTURE=\"${gain_bundle}\"")
