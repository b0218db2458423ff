#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest:
#   1. the release build: unit tests and the end-to-end tests of the built bundle;
#   2. the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. the concurrency tests under ThreadSanitizer;
# and clang-tidy's bugprone and performance checks over the layers and the adapter,
# and the clang-format check (scripts/check-format.sh).
# The tests run on one virtual X display of their own (Xvfb), started here and
# stopped on exit, whatever display the caller has: editor tests open windows, and
# the hosted editor is drawn by the plug-in into an X window that only the server
# holds the pixels of.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$ROOT"

xvfb_pid=""

stop_display() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
    fi
}

# Xvfb picks a free display number itself and writes it to fd 3 once it accepts
# connections; large enough for the editor at its largest size.
start_display() {
    local number_file
    number_file="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp 3>"$number_file" 2>build/xvfb.log &
    xvfb_pid=$!
    trap stop_display EXIT

    for _ in $(seq 200); do
        if grep -qE '^[0-9]+$' "$number_file"; then
            export DISPLAY=":$(head -n 1 "$number_file")"
            rm -f "$number_file"
            echo "X display for the tests: $DISPLAY"
            return 0
        fi
        if ! kill -0 "$xvfb_pid" 2>/dev/null; then
            break
        fi
        sleep 0.1
    done

    rm -f "$number_file"
    echo "Xvfb did not start; its log:" >&2
    cat build/xvfb.log >&2 || true
    exit 1
}

scripts/install-deps.sh

start=$(date +%s)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release > build-configure.log
cmake --build build -j "$JOBS"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLYR_SANITIZE=ON > build-asan-configure.log
cmake --build build-asan -j "$JOBS" --target lyr_unit_tests lyr_editor_tests lyr_editor_snapshots

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLYR_BUILD_PLUGIN=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" > build-tsan-configure.log
cmake --build build-tsan -j "$JOBS" --target lyr_unit_tests lyr_editor_tests

built=$(date +%s)
echo "build time: $((built - start)) s"

start_display

status=0
echo "== sanitizers: ASan + UBSan (unit tests)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$JOBS" || status=1

echo "== sanitizers: TSan (concurrency tests)"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build-tsan --output-on-failure -j "$JOBS" -R 'Concurrency' --no-tests=ignore || status=1

echo "== clang-tidy: bugprone and performance checks (.clang-tidy)"
if ! run-clang-tidy -p build -j "$JOBS" -quiet -extra-arg=-Wno-unknown-warning-option \
        "$ROOT/(shared|engine|library|presets|processor|editor|plugin)/.*\.cpp$" > build/clang-tidy.log 2>&1; then
    grep -E "warning:|error:" build/clang-tidy.log | sort -u || tail -n 40 build/clang-tidy.log
    status=1
fi

echo "== clang-format: JUCE style (.clang-format)"
scripts/check-format.sh || status=1

echo "== release: unit and end-to-end tests"
ctest --test-dir build --output-on-failure -j "$JOBS" || status=1

echo "test time: $(( $(date +%s) - built )) s"
exit $status
