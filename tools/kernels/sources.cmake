# Number work over buffers, pure: no host call, no file. Uses nothing of
# the other shared folders.
set(GO_KERNEL_SOURCES ${CMAKE_CURRENT_LIST_DIR}/crc32.cpp)
