# The real FFT objects (one class per level of the vector-operation table, the portable transform of the
# generic level), FFT cross-correlation and the block source buffer. They fill slots 36 to 39 of the table.
target_sources(dsp_vector PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/BlockSourceBuffer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Fft.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FftCrossCorrelation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FftGen.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FftKernelClasses.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FftObjectSlots.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PortableFft.cpp)
