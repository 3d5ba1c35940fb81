# The row buffer template (CTBuffer) and the owning pointer (CScopedPtr) of the signal-processing libraries.
target_sources(dsp_vector PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ScopedPtr.h
    ${CMAKE_CURRENT_LIST_DIR}/TBuffer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TBuffer.h)
