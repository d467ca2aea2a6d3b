# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-win --toolchain cmake/MinGW-w64.cmake -DVEXA_ENGINE_ONLY=ON
# The posix thread model, since its libstdc++ has std::thread and std::mutex. Programs link the
# compiler's runtime statically, so they run without its DLLs beside them. Where wine is
# installed, CMake runs the built programs through it (tests, test discovery).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_vexa_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_vexa_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_vexa_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_vexa_mingw}-windres)

# Libraries and headers from the cross tree only, never the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${_vexa_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(VEXA_WINE wine)
if(VEXA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VEXA_WINE})
endif()
