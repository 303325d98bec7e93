#!/usr/bin/env bash
# Installs what is missing, builds, starts the development server (with the sample catalogue)
# and opens the program on it. The sample accounts are listed in the README.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
# The sample music of the sample catalogue, set as the program's music folder.
npx tsx tools/devsetup.ts

# The development server and the program; the server's whole process group ends with the program.
exec scripts/open-program.sh
