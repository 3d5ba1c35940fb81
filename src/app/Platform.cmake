# Platform services of the application frame: the crash-report hook, opening files with outside
# applications and the remote content client.
target_sources(app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CrashHandler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CrashTextWriter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DynamicContent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DynamicContentClient.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OutsideApplications.cpp)

target_link_libraries(app PRIVATE model)
