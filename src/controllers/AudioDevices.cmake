# The audio device set-up at start-up and its watch over the system's default devices.
target_sources(controllers PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AudioDeviceController.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SystemAudioDeviceObserver.cpp)
