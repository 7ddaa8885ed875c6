# add_nocrt_dll(NAME DEF_FILE [USER32] DESCRIPTION TEXT SOURCES...)
# A DLL with no C or C++ run-time library: its own memset/memcpy and entry
# point from support/, libgcc only statically (stack probes, 64-bit
# division), imports from KERNEL32.dll and, with USER32, USER32.dll.
# DESCRIPTION says in a few words what the DLL does: it is the
# FileDescription of its version resource and its line in file_id.diz.
# Every such DLL goes into the release archive (GO_DLLS, see release.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/version_resource.cmake)

set(NOCRT_COMPILE_OPTIONS
    -fno-exceptions -fno-rtti -fno-threadsafe-statics
    -march=i486 -mtune=generic
    -fno-asynchronous-unwind-tables -fno-stack-protector
    -finput-charset=UTF-8 -fexec-charset=CP866
    -Wall -Wextra)

add_library(nocrt_support OBJECT
    ${PROJECT_SOURCE_DIR}/support/nocrt.cpp
    ${PROJECT_SOURCE_DIR}/support/dll_entry.cpp)
target_compile_options(nocrt_support PRIVATE ${NOCRT_COMPILE_OPTIONS} -ffreestanding)

function(add_nocrt_dll name def)
  cmake_parse_arguments(ARG "USER32" "DESCRIPTION" "" ${ARGN})
  go_version_resource(${name} "${ARG_DESCRIPTION}" version_resource)
  add_library(${name} SHARED ${ARG_UNPARSED_ARGUMENTS} ${def}
      ${version_resource} $<TARGET_OBJECTS:nocrt_support>)
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".dll"
      RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${NOCRT_COMPILE_OPTIONS})
  set(libs -lkernel32)
  if(ARG_USER32)
    list(APPEND libs -luser32)
  endif()
  target_link_options(${name} PRIVATE -nostdlib -Wl,--fatal-warnings
      -Wl,--enable-stdcall-fixup -s)
  # Plain names, not targets: nothing of CMake's default library list.
  target_link_libraries(${name} PRIVATE ${libs} -lgcc)
  # Two builds of one commit give the same bytes: the linker would write the
  # time of the link into the headers.
  target_link_options(${name} PRIVATE -Wl,--no-insert-timestamp)
  # The linker writes CheckSum last, over the finished file, stripped here
  # by -s as well: the launcher refuses a tool whose CheckSum is set and
  # wrong, so no step after the link may change a byte of the DLL.
  set_target_properties(${name} PROPERTIES GO_DESCRIPTION "${ARG_DESCRIPTION}")
  set_property(GLOBAL APPEND PROPERTY GO_DLLS ${name})
endfunction()
