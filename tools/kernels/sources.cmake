# Number work over buffers, pure: no host call, no file. Uses nothing of
# the other shared folders.
set(GO_KERNEL_SOURCES ${CMAKE_CURRENT_LIST_DIR}/crc32.cpp)

# MD5 of several messages at once, for the tools that hash sets of slices
# or volumes: the 486's entry, and the vector variants, which only a choice
# made from what the processor and Windows say may reach. They take MD5
# itself from the PAR2 code.
set(GO_MD5_LANE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/md5_lanes.cpp)
set(GO_MD5_VARIANT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/md5_sse2.cpp
    ${CMAKE_CURRENT_LIST_DIR}/md5_avx2.cpp
    ${CMAKE_CURRENT_LIST_DIR}/md5_avx512.cpp)
