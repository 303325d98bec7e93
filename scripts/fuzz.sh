#!/usr/bin/env bash
# A longer fuzz run of the headless host built with the sanitizers: scripts/fuzz.sh [SECONDS]
# [SEED]. Messages of a failing batch are written to tests/fuzz/found/, to be added to the
# corpus (tests/fuzz/corpus/, one message per file) once the fault is mended.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-asan.sh
args=(--host build-asan/kir-headless --seconds "${1:-600}" --out tests/fuzz/found)
if [ -n "${2:-}" ]; then args+=(--seed "$2"); fi
npx tsx tools/fuzz/fuzzHost.ts "${args[@]}"
