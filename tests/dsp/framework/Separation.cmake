# Tests of stereo separation by azimuth and of the pull wrapper.
target_sources(dsp_framework_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AttenuationRangeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StereoEstimatorsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PullWrapperTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SpatialDemixTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FrequencyAzimuthSeparatorTest.cpp)
