# Services the whole program shares: the English translation table, running a function on the
# message thread and waiting for it, adding a list of child components, measuring the message
# thread's stalls, and describing the components on screen for programs that drive it from outside.
target_sources(kit PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AddAllAndMakeVisible.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EnglishTranslations.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MessageThread.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MessageThreadStallMeter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShownComponentsReport.cpp)
