#!/usr/bin/env bash
# Configures and builds into build/ (the program is build/zelk).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
cmake -S . -B build -G Ninja -DZELK_WERROR="${ZELK_WERROR:-OFF}" >/dev/null
cmake --build build --parallel "$(nproc)"
