#!/usr/bin/env bash
# Builds the mail test build into build-mail/: the program with the relay "localhost" and an extra
# root certificate made here with openssl (build-mail/test-root/ca.pem), plus the key and
# certificate of "localhost" that the test relay of tests/e2e/mail.e2e.ts serves. Run after
# scripts/build.sh (it reuses dist/). Extra arguments go to CMake: given the same as build/'s, every
# object but the compiled-in settings comes from ccache.
set -euo pipefail
cd "$(dirname "$0")/.."
root=build-mail/test-root
mkdir -p "$root"
(
  cd "$root"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
    -subj "/CN=Kir Mail Test Root" 2>/dev/null
  printf 'subjectAltName=DNS:localhost\n' > localhost.ext
  openssl req -newkey rsa:2048 -nodes -keyout localhost.key -out localhost.csr \
    -subj "/CN=localhost" 2>/dev/null
  openssl x509 -req -in localhost.csr -CA ca.pem -CAkey ca.key -set_serial 2 -days 2 \
    -extfile localhost.ext -out localhost.pem 2>/dev/null
)
# The optimisation and debugging flags of scripts/build.sh.
cmake -S . -B build-mail -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DKIR_BUILD_TESTS=OFF -DKIR_BUILD_BENCH=OFF \
  -DKIR_SMTP_RELAY_HOST=localhost -DKIR_TEST_CA_FILE="$PWD/$root/ca.pem" "$@" > build-mail.log 2>&1 \
  || { cat build-mail.log; exit 1; }
ninja -C build-mail kir-tavelin-desktop
