# The model's root, the song document and its project format, the grid cache, the settings file,
# and safe reading and writing of stored documents.
target_sources(model PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AtomicFileWriter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AudioFormatReaderFactory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CheckedCopy.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CheckedFileOutputStream.cpp
    ${CMAKE_CURRENT_LIST_DIR}/File.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FileMetadata.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Grids.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Model.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Settings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StoredDocumentCheck.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StoredTreeReader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UnfinishedWork.cpp)
