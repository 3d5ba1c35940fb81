# The tutorial's demo song: synthetic audio and its analysis, and the program that writes its
# project package at build time (see src/app/DemoProject.cmake).
add_library(lirado_demo_song STATIC
    ${CMAKE_CURRENT_LIST_DIR}/tools/DemoSong.cpp)
target_link_libraries(lirado_demo_song
    PUBLIC model
    PRIVATE lirado_warnings)

add_executable(lirado-demo-project ${CMAKE_CURRENT_LIST_DIR}/tools/WriteDemoProject.cpp)
target_link_libraries(lirado-demo-project PRIVATE library lirado_demo_song lirado_warnings)
