# Tests of the row buffer template and the owning pointer.
target_sources(dsp_vector_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/BuffersTest.cpp)

# Tests of the team of threads for analysis loops.
target_sources(dsp_vector_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/WorkerTeamTest.cpp)
