#!/usr/bin/env bash
# Takes the README's pictures again (docs/pictures/): builds, then runs the real program under
# Xvfb through WebKitWebDriver, signed in against the development server with the sample
# catalogue, and keeps the music, sessions and settings screens. Run it after a change to them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
npx vitest run -c tests/e2e/pictures/vitest.config.ts
