# Install rules for `cmake --install` and the Debian package:
#   bin/vexa, libexec/vexa/vexa-news, libexec/vexa/vexa-sound.so, bin/vexa-launch (starts vexa in the player's directory, see docs/install.md),
#   share/vexa/samples, the desktop entry, the AppStream metainfo, the hicolor icons and the
#   copyright notice. Included from the top-level CMakeLists.txt after the vexa target exists.
include(GNUInstallDirs)

set(VEXA_APP_ID "io.vexa.Vexa")
set(_vexa_dist "${PROJECT_SOURCE_DIR}/dist")

install(TARGETS vexa RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The news program, where the game looks for it (windows/CMakeLists.txt): libexec/vexa on Linux,
# beside vexa.exe on Windows.
install(TARGETS vexa_news RUNTIME DESTINATION ${VEXA_NEWS_PROGRAM_DIR})
# The sound's module, where the game loads it from (app/sound/CMakeLists.txt): beside the news
# program on Linux, beside vexa.exe on Windows.
if(VEXA_SOUND_MODULE)
  install(TARGETS vexa_sound_module LIBRARY DESTINATION ${VEXA_SOUND_MODULE_DIR})
endif()

if(NOT WIN32)
  install(PROGRAMS "${_vexa_dist}/vexa-launch" DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES "${_vexa_dist}/${VEXA_APP_ID}.desktop"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES "${_vexa_dist}/${VEXA_APP_ID}.metainfo.xml"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(size 16 32 48 64 128 256)
    install(FILES "${PROJECT_SOURCE_DIR}/assets/icon/hicolor/${size}x${size}/vexa.png"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  install(FILES "${_vexa_dist}/copyright" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vexa)
endif()

# The launcher copies these into the player's directory on the first run; on Windows they sit
# beside vexa.exe, which is where the program looks when started from its own folder.
if(WIN32)
  set(_vexa_samples_dir ${CMAKE_INSTALL_BINDIR})
else()
  set(_vexa_samples_dir ${CMAKE_INSTALL_DATADIR}/vexa/samples)
endif()
install(FILES
  "${PROJECT_SOURCE_DIR}/samples/help.htm"
  "${PROJECT_SOURCE_DIR}/samples/actor.gif"
  "${PROJECT_SOURCE_DIR}/samples/bg.mp3"
  DESTINATION ${_vexa_samples_dir})
