# The tutorial script, run against stub host objects that answer at once.
target_sources(features_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/TutorialScriptTest.cpp)
