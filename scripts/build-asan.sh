#!/usr/bin/env bash
# Builds the C++ tests and the headless host with the address and undefined-behaviour sanitizers
# into build-asan/ (no GTK program, no benchmarks).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIR_SANITIZE=ON \
  -DKIR_BUILD_APP=OFF -DKIR_BUILD_BENCH=OFF > build-asan.log 2>&1 || { cat build-asan.log; exit 1; }
ninja -C build-asan kir_tests kir-headless
