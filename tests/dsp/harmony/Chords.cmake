lirado_add_test(dsp_harmony_chord_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/ChordDecodingTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ChordFrontEndTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/FerloInterfaceTest.cpp
    LIBRARIES
        dsp_harmony)
