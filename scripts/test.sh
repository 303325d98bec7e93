#!/usr/bin/env bash
# Installs what is missing, builds, and runs every check and test suite: the standing checks
# (TypeScript types, ESLint, C++ format, the headless host free of GTK), the C++ tests (CTest),
# the Windows test program (the portable core and the Windows file layer built with MinGW-w64,
# run under Wine), the same tests and a short fuzz run of the headless host built
# with the address and undefined-behaviour sanitizers (build-asan/), the interface tests (Vitest,
# through the headless host), the end-to-end tests (the real program under Xvfb, driven through
# WebKitWebDriver; screenshots of failures in tests/e2e/screenshots/) and the mail test build's
# end-to-end test. The host is built with warnings as errors. The Windows build and its tests, the
# sanitizer build and the mail build run in the background at the lowest priority while the tests
# run.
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

# The Windows build and its tests under Wine, the sanitizer build and the mail build run in the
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
# The Windows side (cmake/windows.cmake, docs/windows.md): the portable core, the Windows file
# layer and the SQL bridge on SQLite with their C++ tests, built with MinGW-w64 into one Windows
# test program and run under Wine; and what that program cannot link, compiled for Windows
# without making code.
mingw_build() {
  { cmake -S . -B build-mingw -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
      -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DCMAKE_C_FLAGS_DEBUG=-O0 \
      -DKIR_WARNINGS_AS_ERRORS=ON > build-mingw.log 2>&1 &&
    ninja -C build-mingw kir_windows_tests kir_windows_check >> build-mingw.log 2>&1; } ||
    { cat build-mingw.log; return 1; }
}
# Wine in a prefix of its own inside the build, made on the first run (about 10 s); quiet, and
# with no display: the tests are a console program. Mono and Gecko are never asked for.
windows_tests() {
  local wine=/usr/lib/wine/wine64 status=0
  export WINEPREFIX="$PWD/build-mingw/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot --init > build-mingw/wine-prefix.log 2>&1 || { cat build-mingw/wine-prefix.log; return 1; }
    /usr/lib/wine/wineserver64 -w
  fi
  "$wine" build-mingw/kir_windows_tests.exe --gtest_brief=1 < /dev/null || status=1
  # The prefix's server ends by itself a few seconds after the last program: waited for, so that
  # nothing of the phase outlives it.
  /usr/lib/wine/wineserver64 -w
  return $status
}
rm -f build-asan/.built build-mail/.built
(
  # Lowest priority first, so that every compile started from here inherits it.
  renice -n 19 -p "$BASHPID" > /dev/null 2>&1 || true
  background_step "Programa de pruebas de Windows (MinGW-w64)" mingw_build &&
    background_step "Pruebas de Windows (Wine)" windows_tests || true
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
    grep -a -E '^ *(FAIL|×|✗) |[0-9]+ failed|\(Failed\)|\*\*\*Failed|\[  FAILED  \]|:[0-9]+:[0-9]+: error:|AssertionError|Test timed out|fuzz-[0-9]+-|FALLÓ' |
    grep -a -v -E '^ *✓' | tail -n 80 || true
fi
exit $status
