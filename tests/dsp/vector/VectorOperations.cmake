# Tests of the vector-operation table, its levels, vectors and complex vectors.
target_sources(dsp_vector_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ComplexVectorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VectorDispatchTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VectorOperationSlotsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VectorTest.cpp)
