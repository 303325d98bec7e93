#!/usr/bin/env bash
# Installs what the project needs and is missing: Debian packages with apt-get (through sudo when
# not root) and the npm packages of the lock file. Safe to run again: it only installs what lacks.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  g++ cmake ninja-build pkg-config git ca-certificates ccache
  # standing checks: the portable parts compiled for Windows, the C++ format
  g++-mingw-w64-x86-64 clang-format
  # host libraries
  libgtk-3-dev libwebkit2gtk-4.1-dev libsqlite3-dev libcurl4-openssl-dev libzip-dev libtag1-dev
  libplist-dev libexpat1-dev nlohmann-json3-dev libbrotli-dev libsecret-1-dev
  # C++ tests and benchmarks
  googletest libgtest-dev libbenchmark-dev
  # end-to-end tests: a display, the driver, audio in the web view
  xvfb xauth webkit2gtk-driver gstreamer1.0-plugins-good gstreamer1.0-libav
  # end-to-end files side by side, each in a network namespace of its own with its loopback up
  iproute2
  # tools the tests and generators use
  sqlite3 openssl ffmpeg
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
