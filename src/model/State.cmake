# Playback, focus, mixer, edit and view state, and bookmarks of the document model.
target_sources(model PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Bookmark.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Bookmarks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditState.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EngineState.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Focus.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Mixer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ViewState.cpp)
