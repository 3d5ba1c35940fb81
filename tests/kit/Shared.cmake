# Tests of the shared services: translation table, message-thread calls, adding children.
target_sources(kit_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AddAllAndMakeVisibleTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LocalisationTableTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MessageThreadTest.cpp)

# Cases that start and stop JUCE's message manager themselves, so they cannot share the GUI test main.
lirado_add_test(kit_message_shutdown_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/MessageThreadShutdownTest.cpp
    LIBRARIES
        kit)
