#!/usr/bin/env bash
# Installs the Debian packages Vexa needs to build, run and test.
# Quick when everything is already there: apt is only called for what is missing.
set -euo pipefail

# What building and playing need. The news program fetches the page with libcurl and parses it with
# Gumbo, and asks OpenSSL (libssl-dev) whether a TLS page ended properly; ca-certificates are what
# it checks an https page against; fontconfig's headers serve the start-up, which sets it up
# ahead. The sound plays through libpulse (to a PulseAudio or PipeWire server) and decodes with
# libsndfile.
PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev zlib1g-dev
  libgumbo-dev libcurl4-openssl-dev libssl-dev libfontconfig-dev
  libpulse-dev libsndfile1-dev
  fonts-arphic-uming xdg-utils qt6-translations-l10n ca-certificates
)
# What the tests, benchmarks and static checks need besides: a private sound server, MP3s made
# on the fly, a virtual X screen with a window manager and real key events, a headless Wayland
# compositor with XWayland, its virtual keyboard and pointer (the pointer is a small python3
# client), screenshots and window tree (read with jq),
# Qt's Wayland platform (so that both ways the game runs there are tried), the fuzzer's
# compiler, the validators, the test libraries; the MinGW-w64 cross compiler, Google Test's
# sources and wine, which build the engine's tests as a Windows program and run it; Qt's
# compatibility module, whose text codecs read Chinese news pages where Qt has no ICU; openssl,
# which makes the certificate of the tests' https news server; OpenAL Soft and cubeb, which the
# sound benchmark measures beside our own output, and PipeWire with its PulseAudio server, the
# other sound server it is measured on (with its session manager, wireplumber).
if [ "${1:-}" = "--test" ]; then
  PACKAGES+=(
    pulseaudio pulseaudio-utils lame
    xvfb xauth x11-apps x11-utils x11-xserver-utils imagemagick openbox xdotool
    sway xwayland wtype grim jq qt6-wayland python3
    clang-14 libclang-rt-14-dev clang-format clang-tidy
    desktop-file-utils appstream dpkg-dev
    libgtest-dev libgmock-dev libbenchmark-dev libopenal-dev libcubeb-dev pipewire pipewire-pulse wireplumber
    g++-mingw-w64-x86-64-posix googletest wine wine64 qt6-5compat-dev openssl
  )
fi
# What the Windows build needs besides (scripts/windows.sh): the cross compiler, Debian's Qt host
# tools (moc, rcc, uic serve the cross build too), zlib for MinGW-w64, wine to run the tests and
# the game, Xvfb for its window, zip for the package, and what unpacks and builds Debian's source
# packages of the other libraries. Those sources come through a deb-src line, added below.
windows=0
if [ "${1:-}" = "--windows" ]; then
  windows=1
  PACKAGES+=(
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine wine64
    xvfb xauth pulseaudio pulseaudio-utils zip xz-utils curl dpkg-dev
  )
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
src_list=/etc/apt/sources.list.d/vexa-deb-src.sources
need_src=0
if [ "$windows" = 1 ] && ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  need_src=1
fi
[ ${#missing[@]} -eq 0 ] && [ "$need_src" = 0 ] && exit 0

[ ${#missing[@]} -eq 0 ] || echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
if [ "$need_src" = 1 ]; then
  # Debian 12's own archive, for its source packages (apt-get source).
  printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" \
    "Suites: bookworm bookworm-updates" "Components: main" \
    "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" | $SUDO tee "$src_list" >/dev/null
fi
$SUDO apt-get update -qq
[ ${#missing[@]} -eq 0 ] || $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
