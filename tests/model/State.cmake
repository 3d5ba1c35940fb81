# Tests of the playback, focus, mixer, edit and view state, and bookmarks.
target_sources(model_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/BookmarksTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditStateTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EngineStateTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FocusTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MixerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StateClampingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StateDocumentTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ViewStateTest.cpp)
