# The layers that the loop view's contents share.
target_sources(features PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/LoopViewContentImplBase.cpp)
