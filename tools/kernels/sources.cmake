# Number work over buffers, pure: no host call, no file. Uses nothing of
# the other shared folders. Each kernel has its 486 code and variants for
# newer processors, chosen once a run from what the processor and Windows
# report.
#
# The CRC-32 and the choice among its variants: all that cut needs.
set(GO_KERNEL_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/crc32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/crc32_pclmul.cpp
    ${CMAKE_CURRENT_LIST_DIR}/crc32_vpclmul.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cpu_report.cpp
    ${CMAKE_CURRENT_LIST_DIR}/crc32_choice.cpp)
# The products of the recovery code, the 486's and its variants for newer
# processors, over the field of gf16.cpp.
set(GO_GF16_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/gf16_products.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gf16_blocks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gf16_choice.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gf16_ssse3.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gf16_avx2.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gf16_avx512.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gf16_gfni.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gf16_gfni_avx2.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gf16_gfni_avx512.cpp)
# MD5 of several messages at once, for the tools that hash sets of slices
# or volumes: the 486's entry, and the vector variants, which only a choice
# made from what the processor and Windows say may reach.
set(GO_MD5_LANE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/md5_lanes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/md5_sse2.cpp
    ${CMAKE_CURRENT_LIST_DIR}/md5_avx2.cpp
    ${CMAKE_CURRENT_LIST_DIR}/md5_avx512.cpp)
# MD5, the field GF(2^16) with its products and the choice of every
# kernel, for the tools that read or write recovery sets (join, par), with
# the above.
set(GO_PAR2_KERNEL_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/md5.cpp
    ${GO_MD5_LANE_SOURCES}
    ${CMAKE_CURRENT_LIST_DIR}/gf16.cpp
    ${GO_GF16_SOURCES}
    ${CMAKE_CURRENT_LIST_DIR}/kernels.cpp)
