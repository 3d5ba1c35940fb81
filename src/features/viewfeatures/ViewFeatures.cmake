# The feature framework: the feature base, the calls features make on the application, the
# table-driven commands, the main view's feature with its commands, and the six view features.
target_sources(features PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../FeatureCommands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../mainview/ExportAndUndoCommands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../mainview/Feature.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../mainview/NavigationCommands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../mainview/OpenFileDialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../mainview/PlaybackCommands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../mainview/ProjectSidebarFactory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LoopViewContentFactories.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ViewFeatures.cpp)
target_link_libraries(features PUBLIC controllers overlays)
