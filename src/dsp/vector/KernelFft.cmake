# Real FFT of the kernel library, added to dsp_vector: VklFft.cpp is compiled once per instruction-set
# build into that build's namespace with only its own instruction-set flags, like the other kernels.

function(dsp_vector_add_fft_build build_name build_define)
    set(target dsp_vector_fft_${build_name})
    add_library(${target} OBJECT kernels/VklFft.cpp)
    target_compile_definitions(${target} PRIVATE ${build_define})
    target_compile_options(${target} PRIVATE ${ARGN} -ffp-contract=off)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} PRIVATE lirado_warnings)
    target_sources(dsp_vector PRIVATE $<TARGET_OBJECTS:${target}>)
endfunction()

dsp_vector_add_fft_build(avx VKL_BUILD_AVX -mavx)
dsp_vector_add_fft_build(sse41 VKL_BUILD_SSE41 -msse4.1)
dsp_vector_add_fft_build(sse2 VKL_BUILD_SSE2 -msse2)

target_sources(dsp_vector PRIVATE kernels/VklFftSineTable.cpp)
