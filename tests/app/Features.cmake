# The features as the running application has them: the view features, the main view feature and the
# main view's playback and navigation commands, driven through the command manager and key presses.
lirado_add_test(app_feature_tests GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/FeaturesTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/LibraryViewInAppTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/LoopShownIsLoopHeardTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/OneLoopOneNameTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/PreviewEndsWithTheLibraryTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/SongTestSupport.cpp
    LIBRARIES
        app lirado_test_frame lirado_test_song)
target_link_libraries(app_feature_tests PRIVATE X11::X11)
target_sources(app_feature_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ProjectSidebarAppTest.cpp)

# Keys while an overlay, the preferences or the library cover the song; the cases wait for the window's
# keyboard focus.
target_sources(app_feature_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KeysReachOnlyWhatIsShownTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ServerKeyPress.cpp)
lirado_run_tests_serially(app_feature_tests [=[^KeysReachOnlyWhatIsShown[.]]=])
# The keys of the plug-in window and of the exports' save dialogs, and the '+' and '-' keys as the X
# server sends them to the focused window.
lirado_run_tests_serially(app_feature_tests [=[KeysOfEveryWindowReachOnlyWhatIsShown]=])
find_package(X11 REQUIRED)
target_link_libraries(app_feature_tests PRIVATE X11::Xtst)
