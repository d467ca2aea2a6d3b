# The Debian package: `cpack -G DEB` (or `cmake --build <dir> --target package`) in a build
# tree writes vexa_<version>_<arch>.deb. Included from the top-level CMakeLists.txt after
# Install.cmake, whose rules fill the package.
set(CPACK_PACKAGE_NAME "vexa")
set(CPACK_PACKAGE_VENDOR "Vexa team")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "falling-block puzzle with two previews and special pieces")
# Wrapped by hand: the Debian control file shows it as written.
set(CPACK_PACKAGE_DESCRIPTION [[
Vexa is a single-player falling-block puzzle with a Chinese interface.
Pieces drop into a well 12 cells wide and 21 deep; every full row is
cleared for points, and the pieces fall faster as the score climbs. Two
preview boxes show the next two pieces, and an advanced mode adds special
pieces that fill gaps, blast blocks away or pierce the stack. A help
page, background picture, animation and music of the player's own can be
dropped in.]])
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vexa team <team@vexa.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link come from dpkg-shlibdeps (libpulse0 and libsndfile1 through the
# sound, libcurl4 and libgumbo1 through the news program, libexec/vexa/vexa-news). What the
# program only loads at run time, or needs in a version the linker cannot tell, must be named here:
#   libsndfile1 (>= 1.1)      MP3 decoding (bg.mp3), which libsndfile has since 1.1; the symbols
#                             the program uses are older, so dpkg-shlibdeps asks for less
#   qt6-qpa-plugins           platform integration plugins
#   fonts-arphic-uming        the Song-style Chinese font of the interface
#   qt6-translations-l10n     Qt's own texts (box buttons, context menus) in Chinese
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libsndfile1 (>= 1.1), qt6-qpa-plugins, fonts-arphic-uming, qt6-translations-l10n")
# F1 hands help.htm to the desktop through xdg-open; without it the player is told instead.
# On a Wayland desktop the game runs through XWayland where there is one; on one without, it
# runs natively, which needs Qt's Wayland platform plugin: without either it cannot start.
# An https news page is checked against the system's certificates (ca-certificates).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-wayland, ca-certificates")

include(CPack)
