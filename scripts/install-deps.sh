#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need; does nothing when
# they are all present. The tests run on a virtual X display (Xvfb): the editor
# tests open windows, and the headless host reads its hosted editor's pixels back
# from the X server (Xlib and the Composite extension). FluidSynth and its General
# MIDI sound font are the yardstick the speed benchmarks compare against; valgrind
# counts their instructions. Ardour 7 is the real DAW the bundle is tested in
# (tests/ardour/), xdotool finds the plug-in's window on the virtual display.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config python3 clang-tidy clang-format
    juce-modules-source
    libgtest-dev libgmock-dev libbenchmark-dev
    zlib1g-dev libpng-dev libjpeg-dev libfreetype-dev libfontconfig1-dev
    xvfb xauth libx11-dev libxcomposite-dev
    libfftw3-dev libfluidsynth-dev fluid-soundfont-gm valgrind
    ardour xdotool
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

# A fresh Debian often runs its own updates at boot (unattended-upgrades, apt's daily
# timers): wait up to ten minutes for them to end instead of failing on their locks.
# The lock timeout covers a run that starts between the check and apt's own.
apt_busy() {
    local name
    # Process names as the kernel keeps them, cut to 15 characters.
    for name in apt apt-get dpkg unattended-upgr; do
        pgrep -x "$name" >/dev/null && return 0
    done
    return 1
}
for _ in $(seq 120); do
    apt_busy || break
    echo "Waiting for another apt/dpkg run to finish..."
    sleep 5
done
apt_wait=(-o DPkg::Lock::Timeout=600)
$SUDO apt-get "${apt_wait[@]}" update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get "${apt_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
