#!/usr/bin/env bash
# Builds the C++ tests and the headless host with the address and undefined-behaviour sanitizers
# into build-asan/ (no GTK program, no benchmarks). Optimised at -O1 with line tables only (-g1):
# what the sanitizers advise for their reports (function, file and line of every frame), and it
# compiles in far less time than -O2 with full debugging information.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DKIR_SANITIZE=ON \
  -DKIR_BUILD_APP=OFF -DKIR_BUILD_BENCH=OFF > build-asan.log 2>&1 || { cat build-asan.log; exit 1; }
ninja -C build-asan kir_tests kir-headless
