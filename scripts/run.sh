#!/usr/bin/env bash
# Installs what is missing, builds, starts the development server (with the sample catalogue)
# and opens the program on it. The sample accounts are listed in the README.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
# The sample music of the sample catalogue, set as the program's music folder.
npx tsx tools/devsetup.ts

npx tsx tools/devserver/main.ts &
devserver=$!
trap 'kill "$devserver" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  (exec 3<>/dev/tcp/127.0.0.1/8787) 2>/dev/null && break
  sleep 0.1
done
build/kir-tavelin-desktop
