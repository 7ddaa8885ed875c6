# MD5 of several messages at once: the 486's entry and the vector
# variants, for the tools that hash sets of slices or volumes.
set(GO_MD5_LANE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/md5_lanes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/md5_sse2.cpp
    ${CMAKE_CURRENT_LIST_DIR}/md5_avx2.cpp
    ${CMAKE_CURRENT_LIST_DIR}/md5_avx512.cpp)
