# The playback engine that owns the graphs and the device manager and follows the document model.
target_sources(engine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/DeviceManager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Engine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SoundServerDeviceType.cpp)
