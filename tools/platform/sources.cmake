# What differs between the Windows versions, in one place that every other
# folder may use; it uses none of them.
set(GO_PLATFORM_SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform.cpp)
