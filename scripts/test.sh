#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest:
#   1. the release build: unit tests and the end-to-end tests of the built bundle;
#   2. the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. the concurrency tests under ThreadSanitizer;
# and clang-tidy's bugprone and performance checks over the layers and the adapter,
# and the clang-format check (scripts/check-format.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$ROOT"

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
