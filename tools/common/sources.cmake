# The engine that the tools share; each tool links it with its own files.
set(GO_COMMON_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/host.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dialog_template.cpp
    ${CMAKE_CURRENT_LIST_DIR}/destination.cpp
    ${CMAKE_CURRENT_LIST_DIR}/name_set.cpp
    ${CMAKE_CURRENT_LIST_DIR}/selection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/volume_name.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mapped_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/output_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/check_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/crew.cpp
    ${CMAKE_CURRENT_LIST_DIR}/watch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/progress.cpp
    ${CMAKE_CURRENT_LIST_DIR}/progress_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform.cpp)

# Volume sets: which selected names are volumes of which set, and the set a
# folder holds; for the tools that take sets (join, par).
set(GO_SET_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/volume_set.cpp
    ${CMAKE_CURRENT_LIST_DIR}/find_set.cpp
    ${CMAKE_CURRENT_LIST_DIR}/selected_sets.cpp)

# The workers that hash and code, and the host thread's watch over them,
# for the tools that read or write recovery sets.
set(GO_TASK_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/task_crew.cpp
    ${CMAKE_CURRENT_LIST_DIR}/task_watch.cpp)
