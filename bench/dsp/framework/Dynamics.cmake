# The output limiter and the parametric equaliser as multiples of real time.
lirado_add_benchmark(dynamics_bench
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/DynamicsBench.cpp
    LIBRARIES
        dsp_framework)
