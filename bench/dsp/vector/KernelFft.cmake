# Real FFT of the kernel library against FFTW 3 (single precision) and juce::dsp::FFT.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIRADO_FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
lirado_add_benchmark(vector_kernel_fft_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/KernelFftBench.cpp
    LIBRARIES dsp_vector lirado_juce PkgConfig::LIRADO_FFTW3F)
