#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need; does nothing when
# they are all present. The tests run on a virtual X display (Xvfb): the editor
# tests open windows, and the headless host reads its hosted editor's pixels back
# from the X server (Xlib and the Composite extension). FluidSynth and its General
# MIDI sound font are the yardstick the speed benchmarks compare against; valgrind
# counts their instructions.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config python3 clang-tidy clang-format
    juce-modules-source
    libgtest-dev libgmock-dev libbenchmark-dev
    zlib1g-dev libpng-dev libjpeg-dev libfreetype-dev libfontconfig1-dev
    xvfb xauth libx11-dev libxcomposite-dev
    libfftw3-dev libfluidsynth-dev fluid-soundfont-gm valgrind
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
