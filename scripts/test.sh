#!/usr/bin/env bash
# Installs what is missing, builds, and runs every check and test suite: the standing checks
# (TypeScript types, ESLint, C++ format, the portable parts compiled for Windows, the headless
# host free of GTK), the C++ tests (CTest), the same tests and a short fuzz run of the headless host built
# with the address and undefined-behaviour sanitizers (build-asan/), the interface tests (Vitest,
# through the headless host) and the end-to-end tests (the real program under Xvfb, driven through
# WebKitWebDriver; screenshots of failures in tests/e2e/screenshots/). The host is built with
# warnings as errors.
# Each phase prints its elapsed seconds when it ends, and the last lines list them all.
set -euo pipefail
cd "$(dirname "$0")/.."

phase_names=()
phase_seconds=()
phase_name=""
phase_start=$SECONDS
# Ends the running phase (its time is printed and kept) and, given a name, starts the next.
phase() {
  if [ -n "$phase_name" ]; then
    local took=$((SECONDS - phase_start))
    echo "-- $phase_name: $took s"
    phase_names+=("$phase_name")
    phase_seconds+=("$took")
  fi
  phase_name="${1:-}"
  phase_start=$SECONDS
  if [ -n "$phase_name" ]; then echo "== $phase_name"; fi
}

phase "Paquetes que faltan"
scripts/install-deps.sh
phase "Compilación de la interfaz y del host"
scripts/build.sh -DKIR_WARNINGS_AS_ERRORS=ON
if [ -n "$(find tools -name "*.ts" -print -quit)" ]; then npx tsc -p tools/tsconfig.json --noEmit; fi

status=0
phase "Tipos de las pruebas de punta a punta, las mediciones y la configuración (TypeScript)"
npx tsc -p tests/e2e/tsconfig.json --noEmit || status=1
npx tsc -p bench/tsconfig.json --noEmit || status=1
npx tsc -p tsconfig.config.json --noEmit || status=1

phase "Reglas de TypeScript, de los hooks de React y de textos fijos en JSX (ESLint)"
npx eslint --max-warnings 0 . || status=1

phase "Formato del C++ (clang-format, .clang-format)"
find src tests tools bench \( -name '*.cpp' -o -name '*.hpp' \) -print0 |
  xargs -0 clang-format --dry-run --Werror || status=1

phase "Partes portables compiladas para Windows (MinGW-w64)"
# Only the portable sources and the Windows file layer are built here (cmake/sources.cmake),
# unoptimised: the check is that they compile, and it stays quick.
{ cmake -S . -B build-mingw -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DKIR_WARNINGS_AS_ERRORS=ON > build-mingw.log 2>&1 &&
  ninja -C build-mingw kir_windows_check; } || { cat build-mingw.log; status=1; }

phase "El host sin ventana no usa GTK"
if ldd build/kir-headless | grep -E 'lib(gtk|gdk|webkit2gtk|javascriptcoregtk)-'; then
  echo "kir-headless enlaza bibliotecas de GTK" >&2
  status=1
fi

phase "Pruebas del host (C++)"
(cd build && ctest --output-on-failure -j"$(nproc)") || status=1
phase "Compilación con sanitizers (ASan + UBSan)"
if scripts/build-asan.sh; then
  phase "Pruebas del host con sanitizers"
  (cd build-asan && ctest --output-on-failure -j"$(nproc)") || status=1
  phase "Fuzzing de mensajes del host con sanitizers"
  npx tsx tools/fuzz/fuzzHost.ts --host build-asan/kir-headless --seconds 40 || status=1
else
  status=1
fi
phase "Pruebas de la interfaz (Vitest)"
npx vitest run || status=1
phase "Pruebas de punta a punta (Xvfb + WebKitWebDriver)"
npx vitest run -c vitest.e2e.config.ts || status=1
phase "Compilación de prueba del mail"
# The same flags as build/, so that every object but the compiled-in settings comes from ccache.
scripts/build-mail-test.sh -DKIR_WARNINGS_AS_ERRORS=ON || status=1
phase "Prueba de punta a punta del mail (relay propio)"
KIR_APP="$PWD/build-mail/kir-tavelin-desktop" KIR_MAIL_ROOT_DIR="$PWD/build-mail/test-root" \
  npx vitest run -c vitest.e2e.config.ts tests/e2e/mail.e2e.ts || status=1
phase

echo "== Tiempos por fase (s)"
total=0
for i in "${!phase_names[@]}"; do
  printf '%6d  %s\n' "${phase_seconds[$i]}" "${phase_names[$i]}"
  total=$((total + phase_seconds[i]))
done
printf '%6d  %s\n' "$total" "en total"
exit $status
