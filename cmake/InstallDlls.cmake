# Copies the DLLs a Windows program needs, other than the system's, beside it:
#   cmake -DEXE=<installed .exe> -DDIRS=<dirs to look in> [-DMODULES=<DLLs it loads itself>]
#         [-DOBJDUMP=<objdump>] -P InstallDlls.cmake
# (cmake/WindowsPlatform.cmake includes it in the install script with the same variables set).
# Run at install time, after windeployqt where there is one (it copies Qt's own DLLs): libsndfile
# and its decoders, zlib, curl, Gumbo, the compiler's runtime with MinGW, and in a cross build
# Qt's DLLs too. DIRS are searched first, then PATH. Fails naming every DLL that none of them
# holds, so that an installed folder never lacks one. OBJDUMP reads the imports where dumpbin is
# not the tool (MinGW, and cross builds on another system).

set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM "windows+pe")
if(OBJDUMP)
  set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
  set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND "${OBJDUMP}")
endif()

get_filename_component(dest "${EXE}" DIRECTORY)
file(TO_CMAKE_PATH "$ENV{PATH}" path_dirs)
set(search_dirs ${DIRS} ${path_dirs})

# Windows matches DLL names without regard to case, and so does CMake, which asks for them in
# lower case: on a case-sensitive file system (a cross build) every DLL of the folders is seen
# under its lower-case name through a folder of links, the first of a name winning as in a
# search, and copied under its own name.
set(view "")
if(NOT CMAKE_HOST_WIN32)
  set(view "${dest}/.vexa-dll-names")
  file(REMOVE_RECURSE "${view}")
  file(MAKE_DIRECTORY "${view}")
  foreach(dir IN LISTS search_dirs)
    file(GLOB dlls LIST_DIRECTORIES false "${dir}/*.dll" "${dir}/*.DLL" "${dir}/*.Dll")
    foreach(dll IN LISTS dlls)
      get_filename_component(name "${dll}" NAME)
      string(TOLOWER "${name}" lower)
      if(NOT EXISTS "${view}/${lower}" AND NOT IS_SYMLINK "${view}/${lower}")
        file(CREATE_LINK "${dll}" "${view}/${lower}" SYMBOLIC)
      endif()
    endforeach()
  endforeach()
  set(search_dirs "${view}")
endif()

file(GET_RUNTIME_DEPENDENCIES
  EXECUTABLES "${EXE}"
  MODULES ${MODULES}
  DIRECTORIES ${search_dirs}
  RESOLVED_DEPENDENCIES_VAR resolved
  UNRESOLVED_DEPENDENCIES_VAR unresolved
  CONFLICTING_DEPENDENCIES_PREFIX conflicting
  PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-")
# A DLL already beside the program (put there for another program of the folder) is also seen
# where it came from: the one beside the program is the one Windows loads.
foreach(name IN LISTS conflicting_FILENAMES)
  list(GET conflicting_${name} 0 first)
  foreach(candidate IN LISTS conflicting_${name})
    get_filename_component(dir "${candidate}" DIRECTORY)
    if(dir STREQUAL dest)
      set(first "${candidate}")
    endif()
  endforeach()
  list(APPEND resolved "${first}")
endforeach()

foreach(dll IN LISTS resolved)
  file(REAL_PATH "${dll}" dll)
  get_filename_component(dir "${dll}" DIRECTORY)
  # Windows' own DLLs stay where they are.
  if(dir MATCHES "[/\\\\][Ww][Ii][Nn][Dd][Oo][Ww][Ss][/\\\\]")
    continue()
  endif()
  if(NOT dir STREQUAL dest)
    file(INSTALL "${dll}" DESTINATION "${dest}")
  endif()
endforeach()
if(view)
  file(REMOVE_RECURSE "${view}")
endif()

if(unresolved)
  list(JOIN unresolved ", " names)
  list(JOIN DIRS "; " dirs)
  message(FATAL_ERROR "${EXE} needs ${names}, found in none of: ${dirs} nor on PATH")
endif()
