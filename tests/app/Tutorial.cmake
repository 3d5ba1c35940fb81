# The step-by-step tutorial in the running application: the overlay over a test panel, and the whole
# tutorial on the demo project with its ways out.
lirado_add_test(app_tutorial_tests GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/OpenSongFiles.cpp
        ${CMAKE_CURRENT_LIST_DIR}/TutorialFlowTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/TutorialTest.cpp
    LIBRARIES
        app lirado_test_frame)
target_link_libraries(app_tutorial_tests PRIVATE X11::X11)

# Keyboard cases need the X keyboard focus, which every window of another test process takes away.
# The robot's timed presses (a press on the step dial longer than a few tens of milliseconds is a drag)
# stretch on a machine loaded by the whole suite, so it runs alone as well.
lirado_run_tests_serially(app_tutorial_tests [=[(Keyboard$|^TutorialFlow\.TheRobot)]=])
