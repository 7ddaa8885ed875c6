# Volume sets and what lies beside them. The names (a volume's name, sets of
# names as the file system folds them, NAME.crc's text) serve every tool
# that writes or reads volumes; the sets themselves (which selected names
# are volumes of which set, the set a folder holds) only the tools that take
# sets (join, par). Uses tools/files/, tools/ui/ (the selection) and
# tools/platform/.
set(GO_NAMES_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/name_set.cpp
    ${CMAKE_CURRENT_LIST_DIR}/volume_name.cpp
    ${CMAKE_CURRENT_LIST_DIR}/check_text.cpp)
set(GO_SET_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/volume_set.cpp
    ${CMAKE_CURRENT_LIST_DIR}/find_set.cpp
    ${CMAKE_CURRENT_LIST_DIR}/selected_sets.cpp)
