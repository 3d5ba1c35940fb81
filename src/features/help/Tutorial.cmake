# The step-by-step tutorial: the overlay with its "Tutorial" script object and close button, the
# swap of the user's project for the demo project, and the built-in tutorial script.
target_sources(features PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CloseTutorialButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StepByStepTutorial.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TutorialProjectSwap.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TutorialScript.cpp)
target_link_libraries(features PUBLIC scripting)
