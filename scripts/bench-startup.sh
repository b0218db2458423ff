#!/usr/bin/env bash
# Instructions a host spends bringing the instrument up, as a markdown table:
#   measure | before | after | goal
#
# build/bench/lyr_bench_startup loads a bundle through JUCE's VST3 hosting under
# callgrind (--collect-atstart=no, client requests around each step; see the source
# for the steps) and writes one dump per step. Each step is given twice: everything the
# process executed on every thread (the host's own work, such as JUCE's parameter list
# of 2,148 entries, and the dynamic loader's included), and the part executed inside
# the plug-in: the inclusive cost of every call the host, the loader's initialisers or
# a thread start makes into the module (what the plug-in controls).
#
# Usage: scripts/bench-startup.sh [build-dir]     (default: build)
# Environment: LYR_BENCH_BEFORE_BUNDLE=<bundle> measures another build of the plug-in
# (an older commit's) in the same run and adds its column; LYR_BENCH_BEFORE=<build-dir>
# names that build's bundle instead. LYR_BENCH_KEEP=<dir> keeps the callgrind dumps.
# Builds lyr_bench_startup and the bundle if needed; about a minute. A benchmark, not a test.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$ROOT"

build="${1:-build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j3 --target lyr_bench_startup >/dev/null

after_bundle="$build/VeloranOpalKeys_artefacts/Release/VST3/Veloran Opal Keys.vst3"
before_bundle="${LYR_BENCH_BEFORE_BUNDLE:-}"
if [ -z "$before_bundle" ] && [ -n "${LYR_BENCH_BEFORE:-}" ]; then
    before_bundle="$LYR_BENCH_BEFORE/VeloranOpalKeys_artefacts/Release/VST3/Veloran Opal Keys.vst3"
fi

measure() {
    local bundle="$1" prefix="$2"
    echo "[$prefix] $bundle under callgrind..." >&2
    # No X display: nothing measured opens a window, and JUCE's X11 layer then does no
    # work that depends on whichever server happens to be there.
    env -u DISPLAY valgrind --tool=callgrind --collect-atstart=no --instr-atstart=no \
        --callgrind-out-file="$work/$prefix.out" \
        "$build/bench/lyr_bench_startup" --plugin "$bundle" >"$work/$prefix.txt" 2>"$work/$prefix.valgrind.log" || {
        cat "$work/$prefix.txt" "$work/$prefix.valgrind.log" >&2
        exit 1
    }
}

if [ -n "$before_bundle" ]; then
    measure "$before_bundle" before
fi
measure "$after_bundle" after

if [ -n "${LYR_BENCH_KEEP:-}" ]; then
    mkdir -p "$LYR_BENCH_KEEP"
    cp "$work"/*.out* "$work"/*.txt "$LYR_BENCH_KEEP"/
fi

python3 - "$work" "$build/bench/lyr_bench_startup" <<'EOF'
import collections, glob, os, re, sys

work, host = sys.argv[1], os.path.realpath(sys.argv[2])
module = "Veloran Opal Keys.so"


def read_dump(path):
    """Total Ir and the Ir of calls into the plug-in's module from outside it."""
    names = {"ob": {}, "fn": {}}

    def name(kind, text):
        m = re.match(r"\((\d+)\)(?:\s+(.*))?$", text.strip())
        if not m:
            return text.strip()
        if m.group(2) is not None:
            names[kind][m.group(1)] = m.group(2)
        return names[kind][m.group(1)]

    step, total = None, 0
    calls = []  # (caller, caller object, callee, callee object, inclusive Ir)
    ob = fn = cob = cfn = None
    in_call = False
    for line in open(path, errors="replace"):
        line = line.rstrip("\n")
        if line.startswith("desc: Trigger: Client Request: "):
            step = line.split(": ", 3)[3]
        elif line.startswith("summary:"):
            total = int(line.split()[1])
        elif line.startswith("ob="):
            ob = name("ob", line[3:])
        elif line.startswith("fn="):
            fn = name("fn", line[3:])
            cob = None
        elif line.startswith("cob="):
            cob = name("ob", line[4:])
        elif line.startswith("cfn="):
            cfn = name("fn", line[4:])
        elif line.startswith("calls="):
            in_call = True
        elif in_call and line and (line[0].isdigit() or line[0] in "+-*"):
            parts = line.split()
            calls.append((fn, ob, cfn, cob or ob, int(parts[1]) if len(parts) > 1 else 0))
            in_call = False
            cob = None
    inside = 0
    for caller, caller_ob, callee, callee_ob, ir in calls:
        callee_ob, caller_ob = callee_ob or "", caller_ob or ""
        if not callee_ob.endswith(module) or caller_ob.endswith(module):
            continue
        # Entries into the module: from the host executable, from the dynamic loader's
        # initialisers and from the start of a thread the module made.
        if caller_ob == host or "/ld-linux" in caller_ob or caller == "start_thread":
            inside += ir
    return step, total, inside


def read_build(prefix):
    steps = {}
    for path in glob.glob(f"{work}/{prefix}.out.*"):
        step, total, inside = read_dump(path)
        if step:
            steps[step] = (total, inside)
    return steps


builds = [b for b in ("before", "after") if os.path.exists(f"{work}/{b}.txt")]
measured = {b: read_build(b) for b in builds}


def mir(value):
    return f"{value / 1e6:,.1f} M"


rows = [
    ("scan (dlopen, probe instance) + first instance to program 0 ready", "scan-and-first-instance", "≤ 60 M"),
    ("a later instance, program 0 ready", "later-instance", "≤ 15 M"),
    ("prepareToPlay of the first instance (48 kHz, 512)", "prepare-first", ""),
    ("prepareToPlay of a later instance (48 kHz, 512)", "prepare-later", "≤ 10 M"),
]

print("| measure | " + " | ".join(f"{b}: in the plug-in | {b}: whole process" for b in builds) + " | goal |")
print("|---|" + "---|---|" * len(builds) + "---|")
for label, step, goal in rows:
    cells = []
    for b in builds:
        total, inside = measured[b].get(step, (None, None))
        cells += ["n/a", "n/a"] if total is None else [mir(inside), mir(total)]
    print("| " + " | ".join([label] + cells + [goal]) + " |")

print()
print("Instructions (Ir) counted by callgrind. Whole process: every thread, the host's own work "
      "(JUCE's VST3 hosting) and the dynamic loader included. In the plug-in: the inclusive cost of the "
      "calls made into the module by the host, by the loader's initialisers and by thread starts.")
for b in builds:
    print(f"{b}: " + open(f"{work}/{b}.txt").read().strip())
EOF
