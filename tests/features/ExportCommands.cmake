# The main view's export commands, with a fake application and a real export controller.
target_sources(features_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ExportCommandsTest.cpp)
target_include_directories(features_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/controllers)
target_link_libraries(features_tests PRIVATE controllers overlays)
