# Time-stretch engine: interface, block adaptation layer, frame-exact driver and processing cores.
target_sources(dsp_timestretch PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/DraltoCoreBase.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DraltoLeanV3Core.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DraltoPrimeCore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DraltoPrimeV3.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DraltoV3.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DraltoV3Direct.cpp)
