# The start-up information overlays: welcome with the tutorial video links, what's new and the
# announcement of a newer version, with the parts they share.
target_sources(app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Overlays/HyperlinkList.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Overlays/NewVersionOverlay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Overlays/StartupOverlayParts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Overlays/TutorialVideos.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Overlays/WelcomeOverlay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Overlays/WhatsNewOverlay.cpp)
