# The demo project of the tutorial: written at build time by lirado-demo-project from our synthetic
# demo song (src/library/tools/DemoSong.cpp), embedded in the program, and copied into the
# application data folder when that has none.
set(lirado_demo_dir ${CMAKE_CURRENT_BINARY_DIR}/generated/demo)
set(lirado_demo_package ${lirado_demo_dir}/demo.Lirado)
set(lirado_demo_stamp ${lirado_demo_dir}/DemoProjectStamp.h)
add_custom_command(
    OUTPUT ${lirado_demo_package} ${lirado_demo_stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${lirado_demo_dir}
    COMMAND lirado-demo-project ${lirado_demo_package} ${lirado_demo_stamp}
    DEPENDS lirado-demo-project
    COMMENT "Writing the demo project package"
    VERBATIM)

target_sources(app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/DemoProjectInstall.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TutorialStart.cpp
    ${lirado_demo_stamp})
target_include_directories(app PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/DemoProjectInstall.cpp PROPERTIES
    OBJECT_DEPENDS "${lirado_demo_package};${lirado_demo_stamp}"
    COMPILE_DEFINITIONS "LIRADO_DEMO_PROJECT_PATH=\"${lirado_demo_package}\"")
