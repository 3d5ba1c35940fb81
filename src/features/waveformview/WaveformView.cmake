# The waveform form of the loop view: the zoomed waveform, its gestures and its loop-view content.
target_sources(features PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/LoopViewContent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WaveformTouchGestures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ZoomBoundsWaveformView.cpp)
