# The row buffer template (CTBuffer) and the owning pointer (CScopedPtr) of the signal-processing libraries.
target_sources(dsp_vector PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ScopedPtr.h
    ${CMAKE_CURRENT_LIST_DIR}/TBuffer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TBuffer.h)

# The team of threads that runs independent items of an analysis loop in parallel.
target_sources(dsp_vector PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/WorkerTeam.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WorkerTeam.h)
find_package(Threads REQUIRED)
target_link_libraries(dsp_vector PUBLIC Threads::Threads)
