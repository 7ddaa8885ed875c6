# The release. build/dlls.txt lists every DLL that add_nocrt_dll made, a
# line each, sorted: its file name, "tool" for a DLL under tools/ or
# "plug-in", and its description, separated by tabs. The archive and the
# checks in .ci/run take their DLLs from it, so a new tool needs no
# further list. The target dist writes build/dist/go-VERSION.zip.
get_property(GO_DLLS GLOBAL PROPERTY GO_DLLS)
list(SORT GO_DLLS)

function(go_write_dll_list file)
  set(lines "")
  foreach(name IN LISTS GO_DLLS)
    get_target_property(dir ${name} SOURCE_DIR)
    get_target_property(description ${name} GO_DESCRIPTION)
    string(FIND "${dir}/" "${PROJECT_SOURCE_DIR}/tools/" at)
    set(kind plug-in)
    if(at EQUAL 0)
      set(kind tool)
    endif()
    string(APPEND lines "${name}.dll\t${kind}\t${description}\n")
  endforeach()
  file(WRITE ${file} "${lines}")
endfunction()

go_write_dll_list(${PROJECT_BINARY_DIR}/dlls.txt)

add_custom_target(dist
    COMMAND bash ${PROJECT_SOURCE_DIR}/dist/make_dist.sh
            ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}
            ${PROJECT_VERSION} "${GO_RELEASE_TIME}" "${CMAKE_BUILD_TYPE}"
    COMMENT "Release archive build/dist/go-${PROJECT_VERSION}.zip"
    VERBATIM)
add_dependencies(dist ${GO_DLLS})
