# Copies the DLLs a Windows program needs, other than the system's and Qt's, beside it:
#   cmake -DEXE=<installed .exe> -DDIRS=<dirs to look in> [-DOBJDUMP=<objdump>] -P InstallDlls.cmake
# (cmake/WindowsPlatform.cmake includes it in the install script with the same variables set).
# Run at install time after windeployqt (which copies Qt's own DLLs and nothing else): OpenAL
# Soft, libsndfile and its decoders (mpg123, FLAC, Vorbis, Opus, as built), zlib, curl, and with
# MinGW the compiler's runtime. DIRS are searched first, then PATH. Fails naming every DLL that
# none of them holds, so that an installed folder never lacks one. OBJDUMP reads the imports
# where dumpbin is not the tool (MinGW, and cross builds on another system).

set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM "windows+pe")
if(OBJDUMP)
  set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
  set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND "${OBJDUMP}")
endif()

get_filename_component(dest "${EXE}" DIRECTORY)
file(TO_CMAKE_PATH "$ENV{PATH}" path_dirs)
file(GET_RUNTIME_DEPENDENCIES
  EXECUTABLES "${EXE}"
  DIRECTORIES ${DIRS} ${path_dirs}
  RESOLVED_DEPENDENCIES_VAR resolved
  UNRESOLVED_DEPENDENCIES_VAR unresolved
  # The API sets are names the system maps, not files.
  PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
  # What Windows has itself.
  POST_EXCLUDE_REGEXES "[/\\\\][Ww][Ii][Nn][Dd][Oo][Ww][Ss][/\\\\]")

foreach(dll IN LISTS resolved)
  get_filename_component(dir "${dll}" DIRECTORY)
  # Already beside the program: windeployqt's.
  if(NOT dir STREQUAL dest)
    file(INSTALL "${dll}" DESTINATION "${dest}")
  endif()
endforeach()

if(unresolved)
  list(JOIN unresolved ", " names)
  list(JOIN DIRS "; " dirs)
  message(FATAL_ERROR "${EXE} needs ${names}, found in none of: ${dirs} nor on PATH")
endif()
