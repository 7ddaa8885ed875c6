# The workers. The volume crew writes volumes and takes their CRC-32 (cut,
# join); the task crew hashes and codes (join, par); each has the host
# thread's watch over it, which shows the progress and hears Esc. Uses
# tools/files/, tools/kernels/, tools/ui/ (progress) and tools/platform/.
set(GO_CREW_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/crew.cpp
    ${CMAKE_CURRENT_LIST_DIR}/watch.cpp)
set(GO_TASK_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/task_crew.cpp
    ${CMAKE_CURRENT_LIST_DIR}/task_watch.cpp)
