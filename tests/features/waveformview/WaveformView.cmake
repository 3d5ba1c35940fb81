# Tests of the loop view's waveform content: the shared loop-view layers, the zoomed waveform and its
# gestures, and a picture of the whole content.
target_sources(features_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/LoopViewContentTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TemporaryLoopWhilePlayingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ZoomBoundsWaveformViewTest.cpp)
