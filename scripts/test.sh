#!/usr/bin/env bash
# Installs what is missing, builds, and runs every check and test suite: the standing checks
# (TypeScript types, ESLint, C++ format, the portable parts compiled for Windows, the headless
# host free of GTK), the C++ tests (CTest), the same tests and a short fuzz run of the headless host built
# with the address and undefined-behaviour sanitizers (build-asan/), the interface tests (Vitest,
# through the headless host) and the end-to-end tests (the real program under Xvfb, driven through
# WebKitWebDriver; screenshots of failures in tests/e2e/screenshots/). The host is built with
# warnings as errors.
# Each phase prints its elapsed seconds when it ends, and the last lines list them all, with the
# phases that failed and the failure lines of their tests, so that the end of the output says what
# went wrong.
set -euo pipefail
cd "$(dirname "$0")/.."

# Everything printed is also kept, for the summary of failures at the end.
output_log="$PWD/test-output.log"
exec > >(tee "$output_log") 2>&1
tee_pid=$!
# The copy ends when the command does: wait for it, so that nothing printed last is cut off.
trap 'exec 1>&- 2>&-; wait "$tee_pid" 2>/dev/null || true' EXIT

phase_names=()
phase_seconds=()
phase_results=()
phase_name=""
phase_start=$SECONDS
phase_failed=0
status=0
# Marks the running phase as failed; the test command then ends with status 1.
fail() {
  status=1
  phase_failed=1
}
# Ends the running phase (its time is printed and kept) and, given a name, starts the next.
phase() {
  if [ -n "$phase_name" ]; then
    local took=$((SECONDS - phase_start))
    echo "-- $phase_name: $took s"
    phase_names+=("$phase_name")
    phase_seconds+=("$took")
    if [ "$phase_failed" = 1 ]; then phase_results+=("FALLÓ"); else phase_results+=(""); fi
  fi
  phase_name="${1:-}"
  phase_start=$SECONDS
  phase_failed=0
  if [ -n "$phase_name" ]; then echo "== $phase_name"; fi
}

phase "Paquetes que faltan"
scripts/install-deps.sh
phase "Compilación de la interfaz y del host"
scripts/build.sh -DKIR_WARNINGS_AS_ERRORS=ON
if [ -n "$(find tools -name "*.ts" -print -quit)" ]; then npx tsc -p tools/tsconfig.json --noEmit; fi

phase "Tipos de las pruebas de punta a punta, las mediciones y la configuración (TypeScript)"
npx tsc -p tests/e2e/tsconfig.json --noEmit || fail
npx tsc -p bench/tsconfig.json --noEmit || fail
npx tsc -p tsconfig.config.json --noEmit || fail

phase "Reglas de TypeScript, de los hooks de React y de textos fijos en JSX (ESLint)"
npx eslint --max-warnings 0 . || fail

phase "Formato del C++ (clang-format, .clang-format)"
find src tests tools bench \( -name '*.cpp' -o -name '*.hpp' \) -print0 |
  xargs -0 clang-format --dry-run --Werror || fail

phase "Partes portables compiladas para Windows (MinGW-w64)"
# Only the portable sources and the Windows file layer are built here (cmake/sources.cmake),
# unoptimised: the check is that they compile, and it stays quick.
{ cmake -S . -B build-mingw -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DKIR_WARNINGS_AS_ERRORS=ON > build-mingw.log 2>&1 &&
  ninja -C build-mingw kir_windows_check; } || { cat build-mingw.log; fail; }

phase "El host sin ventana no usa GTK"
if ldd build/kir-headless | grep -E 'lib(gtk|gdk|webkit2gtk|javascriptcoregtk)-'; then
  echo "kir-headless enlaza bibliotecas de GTK" >&2
  fail
fi

phase "Pruebas del host (C++)"
(cd build && ctest --output-on-failure -j"$(nproc)") || fail
phase "Compilación con sanitizers (ASan + UBSan)"
if scripts/build-asan.sh; then
  phase "Pruebas del host con sanitizers"
  (cd build-asan && ctest --output-on-failure -j"$(nproc)") || fail
  phase "Fuzzing de mensajes del host con sanitizers"
  npx tsx tools/fuzz/fuzzHost.ts --host build-asan/kir-headless --seconds 40 || fail
else
  fail
fi
phase "Pruebas de la interfaz (Vitest)"
npx vitest run || fail
phase "Pruebas de punta a punta (Xvfb + WebKitWebDriver)"
npx vitest run -c vitest.e2e.config.ts || fail
phase "Compilación de prueba del mail"
# The same flags as build/, so that every object but the compiled-in settings comes from ccache.
scripts/build-mail-test.sh -DKIR_WARNINGS_AS_ERRORS=ON || fail
phase "Prueba de punta a punta del mail (relay propio)"
KIR_APP="$PWD/build-mail/kir-tavelin-desktop" KIR_MAIL_ROOT_DIR="$PWD/build-mail/test-root" \
  npx vitest run -c vitest.e2e.config.ts tests/e2e/mail.e2e.ts || fail
phase

echo "== Tiempos por fase (s)"
total=0
for i in "${!phase_names[@]}"; do
  printf '%6d  %s%s\n' "${phase_seconds[$i]}" "${phase_names[$i]}" "${phase_results[$i]:+  <- ${phase_results[$i]}}"
  total=$((total + phase_seconds[i]))
done
printf '%6d  %s\n' "$total" "en total"
if [ "$status" != 0 ]; then
  # The failing tests' own lines (Vitest's and CTest's marks of a failure, compiler errors), without
  # colours, so that they can be read at the end of the output.
  echo "== Fallos"
  sed 's/\x1b\[[0-9;]*m//g' "$output_log" |
    grep -a -E '^ *(FAIL|×|✗) |[0-9]+ failed|\(Failed\)|\*\*\*Failed|error:|Error: |AssertionError|Timeout|fuzz-[0-9]+-' |
    grep -a -v -E '^ *✓' | tail -n 80 || true
fi
exit $status
