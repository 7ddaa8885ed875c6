# Number work over buffers, pure: no host call, no file. Uses nothing of
# the other shared folders.
set(GO_KERNEL_SOURCES ${CMAKE_CURRENT_LIST_DIR}/crc32.cpp)

# The products of the recovery code, the 486's and its variants for newer
# processors, over the field of tools/par2/gf16.cpp.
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
