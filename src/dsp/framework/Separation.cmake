# Stereo separation by azimuth (attenuation curve, estimators, separator, composite) and the pull wrapper.
target_sources(dsp_framework PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AttenuationRange.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StereoEstimators.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PullWrapper.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FrequencyAzimuthSeparator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SpatialDemixAlgorithm.cpp)
