# Sourced by the scripts that build or run the Windows build under wine:
#   . scripts/wine-env.sh <Windows build dir> <libraries' prefix>
# A private wine prefix in the build dir (made once), no display, and the DLLs and Qt plugins of
# the libraries' prefix and the compiler's runtime on wine's search path: the build runs the test
# programs to list their tests, and the tests run the same way.
export WINEPREFIX=$PWD/$1/wineprefix WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH="$2/bin;/usr/lib/gcc/x86_64-w64-mingw32/12-posix;/usr/x86_64-w64-mingw32/lib"
export QT_PLUGIN_PATH=$2/plugins QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY
scripts/wine-prefix.sh
