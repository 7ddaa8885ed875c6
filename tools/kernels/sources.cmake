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
# MD5, the field GF(2^16) and the choice of every kernel, for the tools
# that read or write recovery sets (join, par), with the above.
set(GO_PAR2_KERNEL_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/md5.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gf16.cpp
    ${CMAKE_CURRENT_LIST_DIR}/kernels.cpp)
