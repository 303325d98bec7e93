#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite: the C++ tests (CTest), the
# interface tests (Vitest, through the headless host) and the end-to-end tests (the real program
# under Xvfb, driven through WebKitWebDriver; screenshots of failures in tests/e2e/screenshots/).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if [ -n "$(find tools -name "*.ts" -print -quit)" ]; then npx tsc -p tools/tsconfig.json --noEmit; fi

status=0
echo "== Pruebas del host (C++)"
(cd build && ctest --output-on-failure -j"$(nproc)") || status=1
echo "== Pruebas de la interfaz (Vitest)"
npx vitest run || status=1
echo "== Pruebas de punta a punta (Xvfb + WebKitWebDriver)"
npx vitest run -c vitest.e2e.config.ts || status=1
exit $status
