# go_version_resource(NAME DESCRIPTION OUT_VAR)
# Compiles NAME's version resource from the one template with the cross
# toolchain's windres and sets OUT_VAR to the object file, for the DLL's
# source list. The resource is data alone: it adds no import.
set(GO_VERSION_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/version.rc.in)

# The resource holds the version as four 16-bit numbers, the last one 0.
if(NOT PROJECT_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$" OR
   PROJECT_VERSION_MAJOR GREATER 65535 OR PROJECT_VERSION_MINOR GREATER 65535 OR
   PROJECT_VERSION_PATCH GREATER 65535)
  message(FATAL_ERROR "The version ${PROJECT_VERSION} is not MAJOR.MINOR.PATCH "
      "of numbers up to 65535")
endif()

# The description goes into a resource string, a C string in the tests and
# a line of file_id.diz, all read as plain ASCII: printable, without the
# quote and backslash that each of them would have to escape.
function(go_check_description name description)
  if(description STREQUAL "" OR description MATCHES "[^ -~]" OR
     description MATCHES "[\"\\\\]")
    message(FATAL_ERROR "add_nocrt_dll(${name}): DESCRIPTION \"${description}\" "
        "must be given, in printable ASCII without \" or \\")
  endif()
endfunction()

function(go_version_resource name description out_var)
  go_check_description(${name} "${description}")
  set(GO_NAME ${name})
  set(GO_DESCRIPTION "${description}")
  string(REPLACE "." "," GO_VERSION_COMMAS "${PROJECT_VERSION}.0")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${name}_version.rc)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${name}_version.res.o)
  configure_file(${GO_VERSION_TEMPLATE} ${rc} @ONLY)
  add_custom_command(OUTPUT ${object}
      COMMAND ${CMAKE_RC_COMPILER} --input-format=rc --output-format=coff
              -i ${rc} -o ${object}
      DEPENDS ${rc} ${GO_VERSION_TEMPLATE}
      COMMENT "Version resource of ${name}.dll"
      VERBATIM)
  set(${out_var} ${object} PARENT_SCOPE)
endfunction()
