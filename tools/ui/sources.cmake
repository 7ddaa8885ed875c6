# The host's face toward the user: the run's start, dialogs laid out from
# tables, the destination asked for, the panel's selection, progress and
# Esc. Uses host/ and tools/platform/; no other shared folder.
set(GO_UI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/host.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dialog_template.cpp
    ${CMAKE_CURRENT_LIST_DIR}/destination.cpp
    ${CMAKE_CURRENT_LIST_DIR}/selection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/progress.cpp
    ${CMAKE_CURRENT_LIST_DIR}/progress_text.cpp)
