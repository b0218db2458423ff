#!/usr/bin/env bash
# Fails when a source file of ours differs from what clang-format makes of it
# (.clang-format: JUCE's house style). With --fix, rewrites the files instead.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

folders=(shared engine library presets processor editor plugin tools tests bench)
mapfile -t files < <(git ls-files -- "${folders[@]/%//*.cpp}" "${folders[@]/%//*.h}")

if [[ "${1:-}" == "--fix" ]]; then
    clang-format -i --style=file "${files[@]}"
    exit 0
fi

clang-format --dry-run --Werror --style=file "${files[@]}"
