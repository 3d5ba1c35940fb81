# The whole first analysis of a song through the song's real reader factory.
if(TARGET processors AND TARGET library AND EXISTS "${CMAKE_SOURCE_DIR}/src/library/LocalAudioFormatReaderFactory.cpp")
    lirado_add_eval_program(lirado_analysis_eval AnalysisEval.cpp)
    target_link_libraries(lirado_analysis_eval PRIVATE processors library)
endif()
