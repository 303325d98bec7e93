#!/usr/bin/env bash
# Installs what is missing, builds, and runs every check and test suite: the standing checks
# (TypeScript types, ESLint, C++ format, the portable parts compiled for Windows, the headless
# host free of GTK), the C++ tests (CTest), the same tests and a short fuzz run of the headless host built
# with the address and undefined-behaviour sanitizers (build-asan/), the interface tests (Vitest,
# through the headless host), the end-to-end tests (the real program under Xvfb, driven through
# WebKitWebDriver; screenshots of failures in tests/e2e/screenshots/) and the mail test build's
# end-to-end test. The host is built with warnings as errors. The builds that only compile run in
# the background at the lowest priority while the tests run.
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
background_names=()
background_seconds=()
background_results=()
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

# The builds that only compile (the Windows check, the sanitizer build, the mail build) run in the
# background at the lowest priority while the tests run: the tests keep the cores they need, and
# the compiles take what the tests leave idle (the end-to-end tests mostly wait for the program).
# Their output is printed, and their times listed, when they are waited for.
background_log="$PWD/test-background.log"
background_times="$PWD/test-background.times"
: > "$background_times"
# Runs one background build step, noting its seconds and whether it failed.
background_step() {
  local name="$1" began=$SECONDS result=""
  shift
  echo "== $name (en segundo plano)"
  "$@" || result="FALLÓ"
  echo "-- $name: $((SECONDS - began)) s"
  printf '%s\t%s\t%s\n' "$((SECONDS - began))" "$name" "$result" >> "$background_times"
  [ -z "$result" ]
}
mingw_check() {
  # Only the portable sources and the Windows file layer (cmake/sources.cmake), read without
  # making code: the check is that they compile.
  { cmake -S . -B build-mingw -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
      -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DKIR_WARNINGS_AS_ERRORS=ON > build-mingw.log 2>&1 &&
    ninja -C build-mingw kir_windows_check; } || { cat build-mingw.log; return 1; }
}
rm -f build-asan/.built build-mail/.built
(
  # Lowest priority first, so that every compile started from here inherits it.
  renice -n 19 -p "$BASHPID" > /dev/null 2>&1 || true
  background_step "Partes portables compiladas para Windows (MinGW-w64)" mingw_check || true
  # The sanitizer build is waited for before its tests; the mail build after the end-to-end tests.
  background_step "Compilación con sanitizers (ASan + UBSan)" scripts/build-asan.sh && touch build-asan/.built
  # The same flags as build/, so that every object but the compiled-in settings comes from ccache.
  background_step "Compilación de prueba del mail" scripts/build-mail-test.sh -DKIR_WARNINGS_AS_ERRORS=ON &&
    touch build-mail/.built
) > "$background_log" 2>&1 < /dev/null &
background_pid=$!

phase "El host sin ventana no usa GTK"
if ldd build/kir-headless | grep -E 'lib(gtk|gdk|webkit2gtk|javascriptcoregtk)-'; then
  echo "kir-headless enlaza bibliotecas de GTK" >&2
  fail
fi

phase "Pruebas del host (C++)"
(cd build && ctest --output-on-failure -j"$(nproc)") || fail
phase "Pruebas de la interfaz (Vitest)"
npx vitest run || fail
phase "Pruebas de punta a punta (Xvfb + WebKitWebDriver)"
npx vitest run -c vitest.e2e.config.ts || fail

phase "Espera de las compilaciones en segundo plano"
wait "$background_pid" || true
cat "$background_log"
while IFS=$'\t' read -r seconds name result; do
  background_names+=("$name")
  background_seconds+=("$seconds")
  background_results+=("$result")
  if [ -n "$result" ]; then fail; fi
done < "$background_times"

if [ -f build-asan/.built ]; then
  phase "Pruebas del host con sanitizers"
  (cd build-asan && ctest --output-on-failure -j"$(nproc)") || fail
  phase "Fuzzing de mensajes del host con sanitizers"
  npx tsx tools/fuzz/fuzzHost.ts --host build-asan/kir-headless --seconds 40 || fail
fi
phase "Prueba de punta a punta del mail (relay propio)"
if [ -f build-mail/.built ]; then
  KIR_APP="$PWD/build-mail/kir-tavelin-desktop" KIR_MAIL_ROOT_DIR="$PWD/build-mail/test-root" \
    npx vitest run -c vitest.e2e.config.ts tests/e2e/mail.e2e.ts || fail
else
  fail
fi
phase

echo "== Tiempos por fase (s)"
total=0
for i in "${!phase_names[@]}"; do
  printf '%6d  %s%s\n' "${phase_seconds[$i]}" "${phase_names[$i]}" "${phase_results[$i]:+  <- ${phase_results[$i]}}"
  total=$((total + phase_seconds[i]))
done
printf '%6d  %s\n' "$total" "en total"
echo "   en segundo plano, durante las pruebas:"
for i in "${!background_names[@]}"; do
  printf '%6d  %s%s\n' "${background_seconds[$i]}" "${background_names[$i]}" "${background_results[$i]:+  <- ${background_results[$i]}}"
done
if [ "$status" != 0 ]; then
  # The failing tests' own lines (Vitest's and CTest's marks of a failure, compiler errors), without
  # colours, so that they can be read at the end of the output.
  echo "== Fallos"
  sed 's/\x1b\[[0-9;]*m//g' "$output_log" |
    grep -a -E '^ *(FAIL|×|✗) |[0-9]+ failed|\(Failed\)|\*\*\*Failed|:[0-9]+:[0-9]+: error:|AssertionError|Test timed out|fuzz-[0-9]+-|FALLÓ' |
    grep -a -v -E '^ *✓' | tail -n 80 || true
fi
exit $status
