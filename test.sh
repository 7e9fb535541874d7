#!/usr/bin/env bash
# Sets up and builds as run.sh does, then runs every test headless, beside a private
# PostgreSQL server for the tests that run on the server too.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/setup.sh --tests
cd build
QT_QPA_PLATFORM=offscreen ../tools/pgserver.sh ctest --output-on-failure -j"$(nproc)"
