# Windows build of vexa.exe: icon and version resources, UTF-8 sources for MSVC, and an install
# step that deploys the Qt libraries and plugins beside the program. Nothing happens elsewhere.
# Included from the top-level CMakeLists.txt after the vexa target exists; see docs/windows.md.
# Not built or tested on Windows yet.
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
  foreach(target vexa vexa_frontend vexa_sound vexa_windows vexa_assets vexa_engine)
    if(TARGET ${target})
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:/utf-8>)
    endif()
  endforeach()
endif()

# `cmake --install` runs windeployqt on the installed vexa.exe: the Qt DLLs, the platform,
# and image format plugins land beside it.
if(Qt6_VERSION VERSION_GREATER_EQUAL 6.5)
  qt_generate_deploy_app_script(TARGET vexa OUTPUT_SCRIPT _vexa_deploy_script NO_UNSUPPORTED_PLATFORM_ERROR)
else()
  qt_generate_deploy_app_script(TARGET vexa FILENAME_VARIABLE _vexa_deploy_script NO_UNSUPPORTED_PLATFORM_ERROR)
endif()
install(SCRIPT "${_vexa_deploy_script}")
