#!/usr/bin/env bash
# Builds the interface into dist/ and then the host (which embeds dist/) into build/. Extra
# arguments go to CMake (the test command adds -DKIR_WARNINGS_AS_ERRORS=ON). Optimised, with line
# tables only for debugging (-g1: every frame of a backtrace has its function, file and line): the
# compiles take about half the time they take with full debugging information.
set -euo pipefail
cd "$(dirname "$0")/.."
npx tsc -p ui/tsconfig.json --noEmit
npx vite build --logLevel warn
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DKIR_WARNINGS_AS_ERRORS=OFF "$@" > build.log 2>&1 || { cat build.log; exit 1; }
ninja -C build
