# The vector-operation table with its levels, aligned allocation, vectors and complex vectors.
target_sources(dsp_vector PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ComplexVector.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GenericVectorOperations.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SimdVectorOperations.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Vector.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VectorOperations.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VectorOperationsCommon.cpp)
