# Windows build of vexa.exe: icon and version resources, UTF-8 sources for MSVC, and an install
# step that makes bin\ self-contained: the Qt libraries and plugins, Qt's Chinese translation,
# and every other DLL the program loads. Nothing happens elsewhere. Included from the top-level
# CMakeLists.txt after the vexa target exists; see docs/windows.md.
if(NOT WIN32)
  return()
endif()

# The icon path is made absolute here, so the resource compiler never has to search for it.
set(VEXA_ICON_PATH "${PROJECT_SOURCE_DIR}/assets/icon/vexa.ico")
file(TO_NATIVE_PATH "${VEXA_ICON_PATH}" VEXA_ICON_PATH)
string(REPLACE "\\" "\\\\" VEXA_ICON_PATH "${VEXA_ICON_PATH}")
configure_file("${PROJECT_SOURCE_DIR}/dist/vexa.rc.in" "${PROJECT_BINARY_DIR}/vexa.rc" @ONLY)
target_sources(vexa PRIVATE "${PROJECT_BINARY_DIR}/vexa.rc")

# The sources hold Chinese text in UTF-8 without a byte order mark; MSVC would read them in the
# system code page (GBK on a Chinese Windows) without /utf-8.
if(MSVC)
  foreach(target vexa vexa_frontend vexa_sound vexa_windows vexa_news vexa_news_test vexa_news_doc vexa_news_page vexa_assets vexa_engine)
    if(TARGET ${target})
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:/utf-8>)
    endif()
  endforeach()
endif()

# `cmake --install` makes bin\ a Qt installation of its own: the Qt DLLs (below, with the other
# DLLs), the plugins the game uses and a qt.conf that points Qt at them. Qt's kits on Windows have
# windeployqt for that, run through Qt's deploy script; a cross build from Linux has no
# windeployqt, and there the few plugins are installed directly.
if(CMAKE_CROSSCOMPILING)
  set(_vexa_qt_plugins "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}")
  # The Windows platform, its native style, GIF (the animation) and ICO (the window icon).
  foreach(plugin platforms/qwindows styles/qwindowsvistastyle imageformats/qgif imageformats/qico)
    if(NOT EXISTS "${_vexa_qt_plugins}/${plugin}.dll")
      message(FATAL_ERROR "Qt's plugin ${_vexa_qt_plugins}/${plugin}.dll is missing")
    endif()
    get_filename_component(_vexa_plugin_dir "${plugin}" DIRECTORY)
    install(FILES "${_vexa_qt_plugins}/${plugin}.dll" DESTINATION ${CMAKE_INSTALL_BINDIR}/${_vexa_plugin_dir})
  endforeach()
  install(FILES "${PROJECT_SOURCE_DIR}/dist/qt.conf" DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
  if(Qt6_VERSION VERSION_GREATER_EQUAL 6.5)
    qt_generate_deploy_app_script(TARGET vexa OUTPUT_SCRIPT _vexa_deploy_script NO_UNSUPPORTED_PLATFORM_ERROR)
  else()
    qt_generate_deploy_app_script(TARGET vexa FILENAME_VARIABLE _vexa_deploy_script NO_UNSUPPORTED_PLATFORM_ERROR)
  endif()
  install(SCRIPT "${_vexa_deploy_script}")
endif()

# The benchmark's memory figure: GetProcessMemoryInfo.
target_link_libraries(vexa_startup_phases PRIVATE psapi)

# windeployqt builds a combined qt_<language>.qm of its own and leaves out the module catalogue
# the program loads; qt.conf (written by the deploy script) puts the translations folder beside
# bin\, where QLibraryInfo looks.
set(_vexa_qt_zh "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS}/qtbase_zh_CN.qm")
# A cross-built Qt has no translations of its own (they are a module apart); the catalogue is the
# same file on every platform, so the build machine's Qt of the same version lends it.
if(CMAKE_CROSSCOMPILING AND NOT EXISTS "${_vexa_qt_zh}" AND QT_HOST_PATH)
  set(_vexa_qt_zh "${QT_HOST_PATH}/share/qt6/translations/qtbase_zh_CN.qm")
endif()
if(NOT EXISTS "${_vexa_qt_zh}")
  message(FATAL_ERROR "Qt's Chinese translation ${_vexa_qt_zh} is missing: install Qt's translations")
endif()
install(FILES "${_vexa_qt_zh}" DESTINATION translations)

# The DLLs that are not Qt's, after windeployqt: looked for next to the import libraries that
# were linked (a package's DLLs sit in the bin folder beside its lib folder, in vcpkg and MSYS2
# alike), in the prefixes CMake searched, beside the compiler (MinGW's runtime) and on PATH.
set(_vexa_dll_dirs "")
foreach(dir IN LISTS OPENAL_LIBRARY_DIRS SNDFILE_LIBRARY_DIRS CURL_LIBRARY_DIRS GUMBO_LIBRARY_DIRS CMAKE_PREFIX_PATH)
  list(APPEND _vexa_dll_dirs "${dir}/../bin" "${dir}/bin" "${dir}")
endforeach()
foreach(lib IN LISTS ZLIB_LIBRARIES CURL_LIBRARIES)
  if(IS_ABSOLUTE "${lib}")
    get_filename_component(dir "${lib}" DIRECTORY)
    list(APPEND _vexa_dll_dirs "${dir}/../bin" "${dir}")
  endif()
endforeach()
if(VCPKG_INSTALLED_DIR AND VCPKG_TARGET_TRIPLET)
  list(APPEND _vexa_dll_dirs "${VCPKG_INSTALLED_DIR}/${VCPKG_TARGET_TRIPLET}/bin")
endif()
get_filename_component(_vexa_compiler_dir "${CMAKE_CXX_COMPILER}" DIRECTORY)
list(APPEND _vexa_dll_dirs "${_vexa_compiler_dir}")
# A cross compiler keeps its runtime DLLs apart from its programs: it says where.
if(CMAKE_CROSSCOMPILING AND NOT MSVC)
  foreach(dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=${dll}
                    OUTPUT_VARIABLE _vexa_runtime_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${_vexa_runtime_dll}")
      get_filename_component(_vexa_runtime_dir "${_vexa_runtime_dll}" DIRECTORY)
      list(APPEND _vexa_dll_dirs "${_vexa_runtime_dir}")
    endif()
  endforeach()
endif()
set(_vexa_objdump "")
if(NOT MSVC)
  set(_vexa_objdump "${CMAKE_OBJDUMP}")
endif()
# The news program beside the game imports libcurl, zlib and Gumbo, the sound's module libsndfile
# and its decoders: their DLLs land there too.
set(_vexa_dll_users vexa vexa_news)
if(VEXA_SOUND_MODULE)
  list(APPEND _vexa_dll_users vexa_sound_module)
endif()
foreach(_vexa_exe IN LISTS _vexa_dll_users)
  install(CODE "
    set(EXE \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${_vexa_exe}>\")
    set(DIRS \"${_vexa_dll_dirs}\")
    set(OBJDUMP \"${_vexa_objdump}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/InstallDlls.cmake\")
  ")
endforeach()
