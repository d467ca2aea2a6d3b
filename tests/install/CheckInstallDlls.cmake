# Installs a program the way `cmake --install` does on Windows and checks the DLL step: the DLL
# it needs arrives beside it and the installed program starts; with the DLL nowhere to be found
# the step fails, naming it.
get_filename_component(dll_dir "${DLL}" DIRECTORY)
get_filename_component(dll_name "${DLL}" NAME)
get_filename_component(exe_name "${EXE}" NAME)
# The system's own DLLs; left out of the copy, but they must resolve.
set(system_dirs "")
if(DEFINED ENV{WINEPREFIX})
  set(system_dirs "$ENV{WINEPREFIX}/drive_c/windows/system32")
endif()

function(install_into prefix dirs result)
  file(REMOVE_RECURSE "${prefix}")
  file(COPY "${EXE}" DESTINATION "${prefix}/bin")
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DEXE=${prefix}/bin/${exe_name}" "-DDIRS=${dirs}"
                          "-DOBJDUMP=${OBJDUMP}" -P "${SCRIPT}"
                  RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
  set(${result} "${status}" PARENT_SCOPE)
  set(${result}_errors "${errors}" PARENT_SCOPE)
endfunction()

install_into("${WORK}/found" "${dll_dir};${system_dirs}" found)
if(NOT found EQUAL 0)
  message(FATAL_ERROR "the install step failed: ${found_errors}")
endif()
if(NOT EXISTS "${WORK}/found/bin/${dll_name}")
  message(FATAL_ERROR "${dll_name} was not copied beside the program")
endif()
file(GLOB copied RELATIVE "${WORK}/found/bin" "${WORK}/found/bin/*")
list(SORT copied)
if(NOT copied STREQUAL "${dll_name};${exe_name}" AND NOT copied STREQUAL "${exe_name};${dll_name}")
  message(FATAL_ERROR "beside the program: ${copied}; expected only ${dll_name} (no system DLL)")
endif()
if(EMULATOR)
  execute_process(COMMAND ${EMULATOR} "${WORK}/found/bin/${exe_name}" RESULT_VARIABLE ran)
  if(NOT ran EQUAL 0)
    message(FATAL_ERROR "the installed program did not start with its DLLs: ${ran}")
  endif()
endif()

set(ENV{PATH} "")
install_into("${WORK}/missing" "${system_dirs}" missing)
if(missing EQUAL 0 OR NOT missing_errors MATCHES "needs[ \t\r\n]+${dll_name}")
  message(FATAL_ERROR "a DLL found nowhere was not reported (${missing}): ${missing_errors}")
endif()
