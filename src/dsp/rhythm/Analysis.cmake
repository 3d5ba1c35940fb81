# The analysis flow of the beat tracker: bass and chroma features, the bar, meter and downbeat estimator
# and the tracker of creation mode 1 with its factory.
target_sources(dsp_rhythm PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/BassIntensity.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Chroma.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Downbeat.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Mettra3.cpp)
target_link_libraries(dsp_rhythm PUBLIC dsp_framework)
