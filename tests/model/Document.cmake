# Tests of the model's root, the song document and its project format, the grid cache, the
# settings file, and the safe reading and writing of stored documents.
target_sources(model_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CheckedCopyTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DocumentTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GridsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SettingsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StoredDocumentCheckTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StoredDocumentSafetyTest.cpp)
