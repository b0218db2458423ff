#!/usr/bin/env bash
# Installs what is missing, builds the plug-in, installs the bundle into ~/.vst3 and
# renders a short demo of the current program to demo.wav with the headless host.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$ROOT"

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release > build-configure.log
cmake --build build -j "$JOBS" --target VeloranOpalKeys_VST3 lyr-host

out="${1:-demo.wav}"
build/tools/lyr-host --plugin "$HOME/.vst3/Veloran Opal Keys.vst3" --info --out "$out" --seconds 6
