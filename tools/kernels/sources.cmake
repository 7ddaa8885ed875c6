# The kernels: the number work that the tools run over their bytes (CRC-32,
# MD5, GF(2^16)), pure, with the choice among the variants for newer
# processors. The CRC-32 alone serves cut; join and par take them all.
set(GO_CRC32_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/crc32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/crc32_pclmul.cpp
    ${CMAKE_CURRENT_LIST_DIR}/crc32_vpclmul.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cpu_report.cpp
    ${CMAKE_CURRENT_LIST_DIR}/crc32_choice.cpp)
set(GO_KERNEL_SOURCES
    ${GO_CRC32_SOURCES}
    ${CMAKE_CURRENT_LIST_DIR}/md5.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gf16.cpp
    ${CMAKE_CURRENT_LIST_DIR}/kernels.cpp)
