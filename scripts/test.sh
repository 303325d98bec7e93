#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite: the C++ tests (CTest), the same
# tests and a short fuzz run of the headless host built with the address and undefined-behaviour
# sanitizers (build-asan/), the interface tests (Vitest, through the headless host) and the
# end-to-end tests (the real program under Xvfb, driven through WebKitWebDriver; screenshots of
# failures in tests/e2e/screenshots/).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if [ -n "$(find tools -name "*.ts" -print -quit)" ]; then npx tsc -p tools/tsconfig.json --noEmit; fi

status=0
echo "== Pruebas del host (C++)"
(cd build && ctest --output-on-failure -j"$(nproc)") || status=1
echo "== Pruebas del host con sanitizers (ASan + UBSan) y fuzzing de mensajes"
if scripts/build-asan.sh; then
  (cd build-asan && ctest --output-on-failure -j"$(nproc)") || status=1
  npx tsx tools/fuzz/fuzzHost.ts --host build-asan/kir-headless --seconds 40 || status=1
else
  status=1
fi
echo "== Pruebas de la interfaz (Vitest)"
npx vitest run || status=1
echo "== Pruebas de punta a punta (Xvfb + WebKitWebDriver)"
npx vitest run -c vitest.e2e.config.ts || status=1
exit $status
