# Tests of the application's appearance: colour schemes, icon sets, buttons and look-and-feels,
# typefaces and layout presets.
target_sources(app_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ButtonsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ColourSchemeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/IconSetTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TypefaceAndLayoutTest.cpp)

# The appearance gallery (not part of Lirado): renders buttons, switches, a combo box popup, lists, the
# spinner and every icon in the light and the dark theme to "appearance-gallery-light.png" and
# "appearance-gallery-dark.png" in the test output folder.
lirado_add_test(appearance_gallery GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/AppearanceGallery.cpp
    LIBRARIES
        app)
