# Fails when an object file of an instruction-set build of the kernel library defines a weak or unique
# symbol. Such a symbol (an out-of-line inline function or template) could be merged at link time with a
# copy compiled for another instruction set, and an AVX-encoded copy would then run in the SSE2 build.
# Usage: cmake -DNM=<nm> -DOBJECTS=<object>|<object>|... -P CheckKernelObjects.cmake

string(REPLACE "|" ";" object_list "${OBJECTS}")
set(offenders "")
foreach(object IN LISTS object_list)
    execute_process(COMMAND ${NM} --defined-only -C "${object}" OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "nm failed on ${object}")
    endif()
    string(REPLACE "\n" ";" lines "${symbols}")
    foreach(line IN LISTS lines)
        if(line MATCHES "^[0-9a-fA-F]* [WVu] " AND NOT line MATCHES "DW\\.ref\\.__gxx_personality_v0")
            list(APPEND offenders "${object}: ${line}")
        endif()
    endforeach()
endforeach()

if(offenders)
    list(JOIN offenders "\n" report)
    message(FATAL_ERROR "weak or unique symbols in kernel build objects:\n${report}")
endif()
list(LENGTH object_list count)
message(STATUS "${count} kernel build objects define no weak or unique symbols")
