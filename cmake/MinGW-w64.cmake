# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-win --toolchain cmake/MinGW-w64.cmake -DVEXA_ENGINE_ONLY=ON
# The posix thread model, since its libstdc++ has std::thread and std::mutex. Where wine is
# installed, CMake runs the built programs through it (tests, test discovery).
#
# With VEXA_WINDOWS_LIBS set to a prefix of libraries cross-built for Windows (Qt, curl,
# libsndfile: scripts/windows.sh builds them), packages are looked for there as well, and
# everything links the compiler's runtime as DLLs, shared with those libraries. Without it
# (the engine alone) programs link the runtime statically and run without its DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_vexa_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_vexa_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_vexa_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_vexa_mingw}-windres)

# Libraries and headers from the cross tree only, never the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${_vexa_mingw})
if(NOT VEXA_WINDOWS_LIBS AND DEFINED ENV{VEXA_WINDOWS_LIBS})
  set(VEXA_WINDOWS_LIBS $ENV{VEXA_WINDOWS_LIBS})
endif()
# try_compile projects read this file again: hand the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VEXA_WINDOWS_LIBS)
if(VEXA_WINDOWS_LIBS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${VEXA_WINDOWS_LIBS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT VEXA_WINDOWS_LIBS)
  set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
endif()

find_program(VEXA_WINE wine)
if(VEXA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VEXA_WINE})
endif()
