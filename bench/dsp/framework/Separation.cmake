# The stereo separation chain as a multiple of real time.
lirado_add_benchmark(separation_bench
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/SeparationBench.cpp
    LIBRARIES
        dsp_framework)
