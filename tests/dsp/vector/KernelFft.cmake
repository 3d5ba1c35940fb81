# Tests of the kernel library's real FFT.
target_sources(dsp_vector_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KernelFftTest.cpp)

# The FFT's instruction-set builds must not share code through weak symbols either.
add_test(NAME VklFftBuildsDefineNoWeakSymbols
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM}
        "-DOBJECTS=$<JOIN:$<TARGET_OBJECTS:dsp_vector_fft_avx>,|>|$<JOIN:$<TARGET_OBJECTS:dsp_vector_fft_sse41>,|>|$<JOIN:$<TARGET_OBJECTS:dsp_vector_fft_sse2>,|>"
        -P ${CMAKE_CURRENT_LIST_DIR}/CheckKernelObjects.cmake)
set_tests_properties(VklFftBuildsDefineNoWeakSymbols PROPERTIES LABELS unit)
