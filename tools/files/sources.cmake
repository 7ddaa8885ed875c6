# Files: a source read through bounded mapped windows, and output files made
# new, their folders with them. Uses tools/platform/ alone.
set(GO_FILES_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/mapped_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/output_file.cpp)
