# PAR2, pure: the format's packets and names and the recovery code over
# GF(2^16), for the tools that read or write recovery sets.
set(GO_PAR2_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/recovery_code.cpp
    ${CMAKE_CURRENT_LIST_DIR}/packets.cpp
    ${CMAKE_CURRENT_LIST_DIR}/packet_writer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/recovery_files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/par_names.cpp)

# What the PAR2 code takes from the kernels: MD5, the field GF(2^16) and the
# CRC-32 that every slice has beside its MD5. The tools link the kernels
# anyway; a test of the format alone adds them.
set(GO_PAR2_NEEDS ${GO_PAR2_KERNEL_SOURCES} ${GO_KERNEL_SOURCES})
