# Tests of the dynamics processor and the parametric equaliser.
target_sources(dsp_framework_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/DynamicsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ParametricEqTest.cpp)
