# Tests of the shared services: translation table, message-thread calls and stall meter, adding
# children, embedded files.
target_sources(kit_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AddAllAndMakeVisibleTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EmbeddedFileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LocalisationTableTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MessageThreadTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MessageThreadStallMeterTest.cpp)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/EmbeddedFileTest.cpp PROPERTIES
    COMPILE_DEFINITIONS "EMBEDDED_FILE_FIXTURE=\"${CMAKE_CURRENT_LIST_DIR}/EmbeddedFileTest.cpp\"")

# Cases that start and stop JUCE's message manager themselves, so they cannot share the GUI test main.
lirado_add_test(kit_message_shutdown_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/MessageThreadShutdownTest.cpp
    LIBRARIES
        kit)
