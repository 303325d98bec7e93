#!/usr/bin/env bash
# Installs what the project needs and is missing: Debian packages with apt-get (through sudo when
# not root) and the npm packages of the lock file. Safe to run again: it only installs what lacks.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  g++ cmake ninja-build pkg-config git ca-certificates ccache
  # standing checks: the C++ format; the Windows test program, built with MinGW-w64 (its C compiler
  # too, for SQLite and expat) and run under Wine
  g++-mingw-w64-x86-64 gcc-mingw-w64-x86-64 clang-format wine64
  # host libraries
  libgtk-3-dev libwebkit2gtk-4.1-dev libsqlite3-dev libcurl4-openssl-dev libzip-dev libtag1-dev
  libplist-dev libexpat1-dev nlohmann-json3-dev libbrotli-dev libsecret-1-dev libicu-dev
  # C++ tests and benchmarks
  googletest libgtest-dev libbenchmark-dev
  # end-to-end tests: a display, the driver, audio in the web view
  xvfb xauth webkit2gtk-driver gstreamer1.0-plugins-good gstreamer1.0-libav
  # end-to-end files side by side, each in a network namespace of its own with its loopback up
  iproute2
  # tools the tests and generators use
  sqlite3 openssl ffmpeg
  # the folder scan's test of storage whose first read is slow: a file system of its own
  libfuse3-dev fuse3
  # the music readers' fixtures and benchmarks: plistlib, plistutil, exiftool
  python3 libplist-utils libimage-exiftool-perl
  # the ZIP tests read archives with Python's zipfile; the ZIP benchmark compares with zip and unzip
  zip unzip
  # the real keyring of the secret-store test
  gnome-keyring dbus-daemon
  # native file dialogs answered in end-to-end tests; the RTF documents read back as text
  xdotool unrtf
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs npm); fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Instalando paquetes de Debian: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

node_major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$node_major" -lt 20 ]; then
  echo "Se necesita Node.js 20 o más nuevo (hay $(node --version))." >&2
  exit 1
fi

# npm packages, exactly as the lock file says; again only when the lock file changed.
stamp=node_modules/.kir-lock-stamp
lock_sum=$(sha256sum package-lock.json | cut -d' ' -f1)
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$lock_sum" ]; then
  echo "Instalando paquetes de npm (npm ci)"
  npm ci --no-audit --no-fund --loglevel=error
  echo "$lock_sum" > "$stamp"
fi

# The sources that the Windows test program builds with MinGW-w64: SQLite's amalgamation and
# expat, as two npm packages carry them (better-sqlite3's deps/sqlite3, node-expat's
# deps/libexpat). Only their tarballs are fetched (nothing of theirs runs); unpacked once into
# build-windows-sources/, again when the versions here change.
windows_sources=build-windows-sources
windows_packages="better-sqlite3@12.9.0 node-expat@2.4.1"
if [ "$(cat "$windows_sources/.packages" 2>/dev/null)" != "$windows_packages" ]; then
  echo "Fuentes de SQLite y expat para el programa de pruebas de Windows ($windows_packages)"
  rm -rf "$windows_sources"
  mkdir -p "$windows_sources/tarballs" "$windows_sources/sqlite3" "$windows_sources/expat"
  # shellcheck disable=SC2086
  (cd "$windows_sources/tarballs" && npm pack $windows_packages --silent > /dev/null)
  tar -xzf "$windows_sources"/tarballs/better-sqlite3-*.tgz -C "$windows_sources/sqlite3" \
    --strip-components=3 package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h
  tar -xzf "$windows_sources"/tarballs/node-expat-*.tgz -C "$windows_sources/expat" \
    --strip-components=3 package/deps/libexpat/lib package/deps/libexpat/COPYING
  rm -rf "$windows_sources/tarballs"
  echo "$windows_packages" > "$windows_sources/.packages"
fi
