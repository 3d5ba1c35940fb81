# The dynamics processor behind the output limiter and the parametric equaliser: stand-alone classes with
# a create/destroy interface beside the algorithm framework.
target_sources(dsp_framework PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Dynamics.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ParametricEq.cpp)
