#!/usr/bin/env bash
# The speed figures side by side with FluidSynth, from one run, as a markdown table:
#   measure | ours | FluidSynth | goal
#
# Voice rendering (bench/versus, lyr_bench_versus): our voice engine driven directly
# and FluidSynth 2.3 (Debian's libfluidsynth, FluidR3_GM's piano) in the same process,
# 48 kHz, blocks of 512. Instructions per voice-frame from callgrind (everything the
# counted blocks execute, nothing subtracted, divided by voices x frames); wall time as
# the minimum of 7 runs on one pinned core. The other rows come from the bundle's
# processBlock benchmarks (lyr_bench_host) and the decode and CRC benchmarks
# (lyr_bench_core).
#
# Usage: scripts/bench-versus-fluidsynth.sh [build-dir]    (default: build)
# Environment: LYR_BENCH_CPU=<core> (default: the last one); LYR_BENCH_KEYS=below|near|wide
# (the keys our voices play on their one sample, default below: every read at or
# below the source rate; see bench/versus; the rows "above the source rate" play
# keys 61-76 whatever this says, see measure_above); LYR_BENCH_RAW=<file> to keep every raw
# figure; LYR_BENCH_BEFORE=<build-dir> of another checkout (an older commit, with
# these benchmark sources) to measure it in the same run and add a "before" column.
# Configures and builds the three benchmark targets if needed.
# Takes a few minutes; a benchmark, not a test.
#
# Per-block statistics (a second table, lyr_bench_versus --per-block): every block's
# thread CPU time (CLOCK_THREAD_CPUTIME_ID) against its real-time budget at 48 kHz,
# 64 voices, blocks 32, 64, 128 and 512, for our voice engine followed by the speaker
# stage with two 2 s stereo responses (the stage's own share beside it), the
# instrument's default program (its 280 ms responses), and FluidSynth 2.3 as a whole
# synth with reverb playing 64 voices too: median, p99 and worst share of the budget,
# and the blocks over 50 % and over 100 % of it. Pinned to the core above, under
# SCHED_FIFO where the system allows it (the output says which), with the machine's
# load average beside it. LYR_BENCH_PER_BLOCK=no leaves it out, =only runs nothing
# else; LYR_BENCH_SECONDS (default 20) is the audio per case and block size, and
# LYR_BENCH_REPEATS (default 1) runs each measurement that many times, every run kept.
#
# Through the bundle (a third table and its sub-table, lyr_bench_bundle): the built
# VST3 bundle loaded through JUCE's VST3 hosting and played by processBlock in blocks
# of 64, beside FluidSynth 2.3 (the whole synth, reverb on) playing the same notes
# (bench/bundle/BundlePlaying.h): a dense passage, 6 s of 16-note chords with the sustain
# pedal, in the factory program whose notes in it read above their samples' roots the
# most (lyr_bench_versus --above-root works it out from the programs' mappings) and, in
# the sub-table, in every factory program; and 256 held voices in that program, half of
# its keys above the source rate, polyphony 256. Instructions of the processed blocks
# alone (callgrind, LYR_BENCH_JOBS runs at once, default 4), and each processed block's
# thread CPU time against its budget (the least of 3 runs, pinned). With
# LYR_BENCH_BEFORE the same bench binary plays the older build's bundle too
# (LYR_BENCH_BEFORE_BUNDLE=<bundle> names a bundle directly), so both columns come from
# one binary and one run. LYR_BENCH_BUNDLE=no leaves these rows out, =only runs nothing else;
# LYR_BENCH_BUNDLE_PROGRAMS=top plays the passage in the top program alone (quicker).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$ROOT"

build="${1:-build}"
cpu="${LYR_BENCH_CPU:-$(($(nproc) - 1))}"
keys="${LYR_BENCH_KEYS:-below}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
bundle_rows="${LYR_BENCH_BUNDLE:-yes}"
cmake --build "$build" -j3 --target lyr_bench_versus lyr_bench_host lyr_bench_core lyr_bench_bundle >/dev/null
before="${LYR_BENCH_BEFORE:-}"
if [ -n "$before" ]; then
    if [ "$bundle_rows" = only ]; then
        cmake --build "$before" -j3 --target VeloranOpalKeys_VST3 >/dev/null
    else
        cmake --build "$before" -j3 --target lyr_bench_versus lyr_bench_host lyr_bench_core >/dev/null
    fi
fi

# Runs every measurement of one build into $work/<prefix>.*
measure() {
    local build="$1" prefix="$2"
    local versus="$build/bench/lyr_bench_versus"
    local pin=(taskset -c "$cpu")

    echo "[$prefix] Wall time, pinned to core $cpu..." >&2
    "${pin[@]}" "$versus" --runs 7 --blocks 64 --keys "$keys" >"$work/$prefix.versus-wall.txt"

    echo "[$prefix] Instruction counts under callgrind..." >&2
    : >"$work/$prefix.versus-callgrind.txt"
    for name in $("$versus" --list | cut -f1); do
        local blocks=8
        [[ "$name" == *-256 ]] && blocks=2
        local out="$work/callgrind.$prefix.$name.out"
        valgrind --tool=callgrind --collect-atstart=no --instr-atstart=no --callgrind-out-file="$out" \
            "$versus" --callgrind "$name" --blocks "$blocks" --keys "$keys" >"$work/case.txt" 2>"$work/valgrind.log"
        local ir
        ir="$(awk '/^totals:/ { print $2 }' "$out")"
        echo "$(sed 's/  #.*//' "$work/case.txt") ir=$ir" >>"$work/$prefix.versus-callgrind.txt"
    done

    echo "[$prefix] The bundle's idle and 256-voice blocks..." >&2
    "${pin[@]}" "$build/bench/lyr_bench_host" --benchmark_filter='processBlockIdle|processBlockHeldVoices' \
        --benchmark_repetitions=3 --benchmark_format=json >"$work/$prefix.host.json" 2>/dev/null

    echo "[$prefix] Decode and CRC-32..." >&2
    "${pin[@]}" "$build/bench/lyr_bench_core" \
        --benchmark_filter='BM_DecodeEwmc16Mono64MiB|crc32System/67108864|crc32Zlib/67108864' \
        --benchmark_format=json >"$work/$prefix.core.json" 2>/dev/null
}

# Keys above the source rate: our windowed cases again on keys 61-76, 1 to 16 semitones
# above the sample's root (every read above the source rate), beside the same cases on
# keys 45-60 (every read at or below it), into $work/<prefix>.above-*.txt.
measure_above() {
    local build="$1" prefix="$2"
    local versus="$build/bench/lyr_bench_versus"

    echo "[$prefix] Keys above the source rate..." >&2
    : >"$work/$prefix.above-callgrind.txt"
    : >"$work/$prefix.above-wall.txt"
    for name in ours-linear-moving ours-sinc16-static ours-sinc16-moving ours-fir32-stereo-moving \
        ours-fir32-stereo-static; do
        for range in below above; do
            local out="$work/callgrind.$prefix.$name.$range.out"
            # An older build may not know every case: its row stays empty.
            if ! valgrind --tool=callgrind --collect-atstart=no --instr-atstart=no --callgrind-out-file="$out" \
                "$versus" --callgrind "$name" --blocks 8 --keys "$range" >"$work/case.txt" 2>"$work/valgrind.log"; then
                echo "[$prefix] $name: not in this build" >&2
                continue
            fi
            local ir
            ir="$(awk '/^totals:/ { print $2 }' "$out")"
            echo "$(sed 's/  #.*//' "$work/case.txt") keys=$range ir=$ir" >>"$work/$prefix.above-callgrind.txt"
            taskset -c "$cpu" "$versus" --case "$name" --runs 7 --blocks 64 --keys "$range" | grep '^case=' \
                | sed "s/  #.*//; s/\$/ keys=$range/" >>"$work/$prefix.above-wall.txt"
        done
    done
}

per_block="${LYR_BENCH_PER_BLOCK:-yes}"

if [ "$per_block" != only ] && [ "$bundle_rows" != only ]; then
if [ -n "$before" ]; then
    measure "$before" before
    measure_above "$before" before
fi
measure "$build" after
measure_above "$build" after

# Program switches, and memory after cycling programs (in a process of its own, so
# nothing else has touched the heap).
programs() {
    local build="$1" prefix="$2"
    echo "[$prefix] Program switches and memory..." >&2
    "${pin[@]}" "$build/bench/lyr_bench_core" --benchmark_filter='BM_ProgramSwitchEveryPair' \
        --benchmark_out="$work/$prefix.programs.json" --benchmark_out_format=json >/dev/null 2>&1 || true
    "$build/bench/lyr_bench_core" --benchmark_filter='BM_ProgramSwitchMemory' \
        --benchmark_out="$work/$prefix.memory.json" --benchmark_out_format=json >/dev/null 2>&1 || true
}
pin=(taskset -c "$cpu")
if [ -n "$before" ]; then
    programs "$before" before
fi
programs "$build" after

if [ -n "${LYR_BENCH_RAW:-}" ]; then
    cat "$work"/*.versus-wall.txt "$work"/*.versus-callgrind.txt "$work"/*.above-*.txt "$work"/*.json >"$LYR_BENCH_RAW"
fi

python3 - "$work" "$cpu" <<'EOF'
import json, os, re, sys

work, cpu = sys.argv[1], sys.argv[2]
builds = [b for b in ("before", "after") if os.path.exists(f"{work}/{b}.versus-wall.txt")]
key_range = re.search(r"keys (\S+)\.", open(f"{work}/after.versus-wall.txt").read()).group(1)
unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def pairs(line):
    return dict(p.split("=", 1) for p in line.split("#")[0].split() if "=" in p)


def benchmarks(path):
    runs = {}
    try:
        data = json.load(open(path))
    except (OSError, ValueError):
        return runs
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate" or b.get("error_occurred"):
            continue
        runs.setdefault(b["run_name"], []).append(b)
    return runs


class Build:
    def __init__(self, prefix):
        self.wall, self.ir = {}, {}
        for line in open(f"{work}/{prefix}.versus-wall.txt"):
            if line.startswith("case="):
                p = pairs(line)
                self.wall[p["case"]] = p
        for line in open(f"{work}/{prefix}.versus-callgrind.txt"):
            p = pairs(line)
            frames = float(p["voice_frames"])
            self.ir[p["case"]] = float(p["ir"]) / frames if frames > 0 else float("nan")
        self.host = benchmarks(f"{work}/{prefix}.host.json")
        self.core = benchmarks(f"{work}/{prefix}.core.json")
        self.programs = benchmarks(f"{work}/{prefix}.programs.json")
        self.programs.update(benchmarks(f"{work}/{prefix}.memory.json"))

    def voice(self, case, voices=1):
        """Ir and ns per voice-frame of a case (times `voices` for a stereo pair of mono voices)."""
        if case not in self.ir or case not in self.wall:
            return "n/a"
        return f"{self.ir[case] * voices:,.1f} Ir, {float(self.wall[case]['ns_per_voice_frame']) * voices:.1f} ns"

    def share(self, case, field="core_percent"):
        return f"{float(self.wall[case][field]):.2f} % of a core" if case in self.wall else "n/a"

    def block_share(self, name):
        """Share of one core, from the fastest repetition's wall time per 512-frame block."""
        runs = self.host.get(name)
        if not runs:
            return "n/a (benchmark failed)"
        best = min(runs, key=lambda b: b["real_time"])
        seconds = best["real_time"] * unit[best["time_unit"]]
        cpu_seconds = min(b["cpu_time"] for b in runs) * unit[best["time_unit"]]
        block = 512 / 48000.0
        return f"{100 * seconds / block:.2f} % of a core (thread CPU {100 * cpu_seconds / block:.2f} %)"

    def mib_per_s(self, name):
        runs = [b for n, bs in self.core.items() if n == name or n.startswith(name + "/min_time") for b in bs]
        return max(b["bytes_per_second"] for b in runs) / (1 << 20) if runs else None

    def throughput(self, name):
        v = self.mib_per_s(name)
        return "n/a" if v is None else f"{v:,.0f} MiB/s ({v * (1 << 20) / 1e6:,.0f} MB/s)"

    def counter(self, name, key):
        runs = [b for n, bs in self.programs.items() if n.startswith(name) for b in bs if key in b]
        return runs[-1][key] if runs else None

    def switches(self):
        c = lambda k: self.counter("BM_ProgramSwitchEveryPair", k)
        if c("max_ms") is None:
            return "n/a"
        return f"{c('min_ms'):.2f} / {c('median_ms'):.2f} / {c('max_ms'):.2f} ms"

    def memory(self):
        c = lambda k: self.counter("BM_ProgramSwitchMemory", k)
        if c("heap_growth_MiB") is None:
            return "n/a"
        start_heap, start_rss = c("start_heap_MiB"), c("start_rss_MiB")
        last_heap = c("first_heap_MiB") + c("heap_growth_MiB")
        last_rss = c("first_rss_MiB") + c("rss_growth_MiB")
        return (f"beyond the first visit of all: heap {c('heap_growth_MiB'):+.1f}, RSS {c('rss_growth_MiB'):+.1f} MiB; "
                f"beyond start-up: heap {last_heap - start_heap:+.1f}, RSS {last_rss - start_rss:+.1f} MiB")


measured = {b: Build(b) for b in builds}
after = measured["after"]
crc_zlib = after.throughput("crc32Zlib/67108864")


rows = [
    ("linear, static filter, per mono voice-frame", lambda b: b.voice("ours-linear-static"),
     "linear with its filter: " + after.voice("fluid-linear"), "≤ 60 Ir, at or under FluidSynth with its filter"),
    ("linear, moving filter envelope + LFO", lambda b: b.voice("ours-linear-moving"),
     "linear with its filter: " + after.voice("fluid-linear"), "≤ 90 Ir"),
    ("16-tap band-limited, static filter", lambda b: b.voice("ours-sinc16-static"),
     "7th order: " + after.voice("fluid-7th"), "≤ 120 Ir, at or under FluidSynth's 7th order"),
    ("16-tap band-limited, moving filter + LFO", lambda b: b.voice("ours-sinc16-moving"),
     "7th order: " + after.voice("fluid-7th"), "≤ 160 Ir"),
    ("FIR order 32, stereo, moving filter (per stereo voice-frame)", lambda b: b.voice("ours-fir32-stereo-moving"),
     "7th order, two mono voices: " + after.voice("fluid-7th", 2), "≤ 350 Ir"),
    ("FIR order 32, stereo, moving filter: 256 voices", lambda b: b.share("ours-fir32-stereo-moving-256"), "",
     "under 40 % of one core"),
    ("idle plug-in, speaker stage on, no notes", lambda b: b.block_share("processBlockIdle/512"),
     "idle, reverb on: " + after.share("fluid-idle-reverb"), "≤ 0.2 % of one core"),
    ("256 held voices through the bundle, default program at polyphony 256",
     lambda b: b.block_share("processBlockHeldVoices/block:512/voices:256"), "", "≤ 10 % of one core"),
    ("EWMC 16-bit decode", lambda b: b.throughput("BM_DecodeEwmc16Mono64MiB"), "", "≥ 800 MB/s"),
    ("CRC-32 (64 MiB)", lambda b: b.throughput("crc32System/67108864"), "", f"keep ≥ zlib (zlib: {crc_zlib})"),
    ("program switch, every ordered pair of factory programs (min / median / max)",
     lambda b: b.switches(), "", "≤ 10 ms"),
    ("memory after cycling all programs five times", lambda b: b.memory(), "", "within 2 MB of the first visit"),
]



# Keys above the source rate (measure_above): per mono voice-frame on keys 61-76, and
# its ratio to the same case on keys 45-60.
def above_pairs(prefix):
    found = {}
    for kind in ("callgrind", "wall"):
        path = f"{work}/{prefix}.above-{kind}.txt"
        if not os.path.exists(path):
            continue
        for line in open(path):
            if line.startswith("case="):
                p = pairs(line)
                found.setdefault((p["case"], p["keys"]), {}).update(p)
    return found


def above_row(case, channels):
    def figure(b):
        found = above_pairs(next(prefix for prefix, build in measured.items() if build is b))
        up, down = found.get((case, "above")), found.get((case, "below"))
        if not up or not down or "ir" not in up or "ir" not in down:
            return "n/a"
        ir = lambda p: float(p["ir"]) / float(p["voice_frames"]) / channels
        ns = lambda p: float(p["ns_per_voice_frame"]) / channels
        return (f"{ir(up):,.1f} Ir, {ns(up):.1f} ns; {ir(up) / ir(down):.2f}x / {ns(up) / ns(down):.2f}x "
                f"keys 45-60 ({ir(down):,.1f} Ir, {ns(down):.1f} ns)")
    return figure


for case, what in (("ours-linear-moving", "linear, moving filter + LFO"),
                   ("ours-sinc16-static", "16-tap band-limited, static filter"),
                   ("ours-sinc16-moving", "16-tap band-limited, moving filter + LFO"),
                   ("ours-fir32-stereo-moving", "FIR order 32, stereo, moving filter (per stereo voice-frame)"),
                   ("ours-fir32-stereo-static", "FIR order 32, stereo, static filter (per stereo voice-frame)")):
    rows.append((f"keys 61-76, above the source rate: {what}", above_row(case, 1), "",
                 "≤ 1.5x the same voices at or below it (keys 45-60)"))

print("| measure | " + " | ".join("ours, " + b if len(builds) > 1 else "ours" for b in builds) + " | FluidSynth | goal |")
print("|---|" + "---|" * len(builds) + "---|---|")
for name, ours, fluid, goal in rows:
    print("| " + " | ".join([name] + [ours(measured[b]) for b in builds] + [fluid, goal]) + " |")

print()
print(f"48 kHz, block 512. Ir: callgrind, every instruction of the counted blocks (clearing the output, "
      f"rendering and mixing every voice; nothing subtracted) over voices x frames. ns: wall time per voice-frame, "
      f"minimum of 7 runs pinned to core {cpu}. Ours: the voice engine driven directly, one looped 48 kHz sample, "
      f"keys {key_range} (root 60); FluidSynth 2.3: FluidR3_GM piano, double precision, reverb and chorus off "
      f"except in the idle row, its voices counted as it counts them (a stereo sample takes two). "
      f"Bundle rows: processBlock of the built VST3 at 48 kHz, block 512, fastest of 3 repetitions. "
      f"MiB/s: 2^20 bytes of payload per second; MB/s: 10^6.")
for b in builds:
    wall = measured[b].wall
    held = [c for c, p in wall.items() if p["voices_before"] != p["voices_after"]]
    if held:
        print(f"Warning ({b}): the voice count changed during the counted blocks of {', '.join(held)}.")
    slow = [c for c, p in wall.items() if float(p["cpu_ns_per_voice_frame"]) > 0
            and float(p["ns_per_voice_frame"]) > 1.2 * float(p["cpu_ns_per_voice_frame"])]
    if slow:
        print(f"Warning ({b}): wall time exceeds the thread's CPU time by over 20 % in {', '.join(slow)}: "
              f"other work shares core {cpu}; the instruction counts are unaffected.")
EOF
fi

# Per-block statistics: every build's cases and FluidSynth, measured one after another
# in this run, repeat by repeat, so that a change in the machine's load falls on every
# build alike.
per_block_measure() {
    local build="$1" prefix="$2" repeat="$3" cases="$4"
    echo "[$prefix] Per-block thread CPU time, run $repeat ($cases)..." >&2
    echo "# load average before run $repeat: $(cut -d' ' -f1-3 /proc/loadavg)" >>"$work/$prefix.per-block.txt"
    "$build/bench/lyr_bench_versus" --per-block --fifo --cpu "$cpu" --seconds "${LYR_BENCH_SECONDS:-20}" \
        --per-block-cases "$cases" | sed "s/^perblock /perblock build=$prefix repeat=$repeat /" >>"$work/$prefix.per-block.txt"
}

if [ "$per_block" != no ] && [ "$bundle_rows" != only ]; then
    for repeat in $(seq "${LYR_BENCH_REPEATS:-1}"); do
        if [ -n "$before" ]; then
            per_block_measure "$before" before "$repeat" stage,program
        fi
        per_block_measure "$build" after "$repeat" stage,program,fluid
    done

    if [ -n "${LYR_BENCH_RAW:-}" ]; then
        cat "$work"/*.per-block.txt >>"$LYR_BENCH_RAW"
    fi

    python3 - "$work" "$cpu" <<'EOF'
import os, sys

work, cpu = sys.argv[1], sys.argv[2]
rows, notes = {}, []
for prefix in ("before", "after"):
    path = f"{work}/{prefix}.per-block.txt"
    if not os.path.exists(path):
        continue
    for line in open(path):
        if line.startswith("#"):
            notes.append(f"{prefix}: {line[1:].strip()}")
            continue
        if not line.startswith("perblock "):
            continue
        p = dict(x.split("=", 1) for x in line.split()[1:] if "=" in x)
        key = (p["case"], p["part"], int(p["block"]))
        build = "FluidSynth" if p["case"] == "fluid" else p["build"]
        rows.setdefault(key, {}).setdefault(build, []).append(p)

names = {
    ("stage", "whole"): "voice engine + speaker stage, two 2 s stereo responses",
    ("stage", "speaker-stage"): "of which the speaker stage alone",
    ("program", "whole"): "the default program (280 ms responses)",
    ("fluid", "whole"): "FluidSynth 2.3, whole synth with reverb",
}
builds = [b for b in ("before", "after") if os.path.exists(f"{work}/{b}.per-block.txt")]


def cell(runs):
    return "<br>".join(f"{float(r['median_pct']):.1f} / {float(r['p99_pct']):.1f} / {float(r['worst_pct']):.1f} %; "
                       f"{r['over50']} / {r['over100']} of {r['blocks']}" for r in runs)


fluid_p99 = {k[2]: max(float(r["p99_pct"]) for r in v["FluidSynth"]) for k, v in rows.items() if k[0] == "fluid"}
order = ["stage", "program", "fluid"]
print()
print("Per-block thread CPU time against the block's real-time budget, 48 kHz, 64 voices. Each cell: "
      "median / p99 / worst share of the budget; blocks over 50 % / over 100 % of it, of all blocks (one line per run).")
print()
print("| case | block | " + " | ".join("ours, " + b for b in builds) + " | FluidSynth | after's p99 / FluidSynth's |")
print("|---|---|" + "---|" * len(builds) + "---|---|")
for key in sorted(rows, key=lambda k: (k[2], order.index(k[0]), k[1] != "whole")):
    case, part, block = key
    if case == "fluid":
        continue
    ratio = ""
    if part == "whole" and block in fluid_p99 and rows[key].get("after") and fluid_p99[block] > 0:
        ratio = f"{max(float(r['p99_pct']) for r in rows[key]['after']) / fluid_p99[block]:.2f}x"
    fluid = cell(rows.get(("fluid", "whole", block), {}).get("FluidSynth", [])) if part == "whole" else ""
    print("| " + " | ".join([names[(case, part)], str(block)] + [cell(rows[key].get(b, [])) for b in builds]
                            + [fluid, ratio]) + " |")
print()
print(f"Thread CPU time (CLOCK_THREAD_CPUTIME_ID) of each block alone, pinned to core {cpu}. FluidSynth: "
      "FluidR3_GM's piano, reverb on, chorus off, 64 voices as it counts them. Goals: at blocks 64 and 128 "
      "every block under 50 %; at block 32 none over 100 % and p99 within 1.5x FluidSynth's.")
for n in notes:
    print(f"- {n}")
EOF
fi

# Through the bundle: lyr_bench_bundle of this build plays every bundle measured, so an
# older build's bundle is driven by the same code as this one's.
if [ "$bundle_rows" != no ]; then
    player="$build/bench/lyr_bench_bundle"
    # No X server: nothing here opens a window, and JUCE, finding no DISPLAY, would take
    # :0, whatever else runs there (a display that goes away ends the run with it).
    export DISPLAY=:65000
    jobs="${LYR_BENCH_JOBS:-4}"
    bundles=("after=$build/VeloranOpalKeys_artefacts/Release/VST3/Veloran Opal Keys.vst3")
    before_bundle="${LYR_BENCH_BEFORE_BUNDLE:-}"
    if [ -z "$before_bundle" ] && [ -n "$before" ]; then
        before_bundle="$before/VeloranOpalKeys_artefacts/Release/VST3/Veloran Opal Keys.vst3"
    fi
    if [ -n "$before_bundle" ]; then
        bundles=("before=$before_bundle" "${bundles[@]}")
    fi

    echo "[bundle] Notes above their roots in each factory program..." >&2
    "$build/bench/lyr_bench_versus" --above-root >"$work/above-root.txt"
    # The program the most of whose passage notes read above the source rate (then above
    # the root), and its held keys.
    read -r top held_keys < <(python3 - "$work/above-root.txt" <<'EOF'
import sys
rows = [dict(p.split("=", 1) for p in line.split("#")[0].split()[1:]) for line in open(sys.argv[1]) if line.startswith("aboveroot ")]
top = max(rows, key=lambda r: (float(r["above_rate_pct"]), float(r["above_root_pct"])))
print(top["program"], top["held_keys"])
EOF
)
    programs="$(awk '/^aboveroot / { n++ } END { print n }' "$work/above-root.txt")"
    # The passage in every factory program (=all, the default), or in the top one alone.
    passage_programs="$(seq 0 $((programs - 1)))"
    if [ "${LYR_BENCH_BUNDLE_PROGRAMS:-all}" = top ]; then
        passage_programs="$top"
    fi

    # Every callgrind run as one command line, run $jobs at a time: the passage in every
    # program and the held voices in the top one, for each bundle; FluidSynth once.
    : >"$work/bundle-jobs.txt"
    cg() {
        local name="$1"
        shift
        printf 'valgrind --tool=callgrind --collect-atstart=no --instr-atstart=no --callgrind-out-file=%q %q' \
            "$work/bcg.$name.out" "$player" >>"$work/bundle-jobs.txt"
        printf ' %q' "$@" --callgrind >>"$work/bundle-jobs.txt"
        printf ' >%q 2>%q || { echo "[bundle] %s failed:" >&2; grep -v "^==" %q | tail -n 5 >&2; }\n' \
            "$work/bcg.$name.txt" "$work/bcg.$name.log" "$name" "$work/bcg.$name.log" >>"$work/bundle-jobs.txt"
    }
    for entry in "${bundles[@]}"; do
        prefix="${entry%%=*}" bundle="${entry#*=}"
        for program in $passage_programs; do
            cg "$prefix.passage.$program" --plugin "$bundle" --side ours --case passage --program "$program"
        done
        cg "$prefix.held.$top" --plugin "$bundle" --side ours --case held --program "$top" --held-keys "$held_keys" \
            --held-seconds 0.5
    done
    cg fluid.passage --side fluid --case passage
    cg fluid.held --side fluid --case held --held-keys "$held_keys" --held-seconds 0.5
    echo "[bundle] $(wc -l <"$work/bundle-jobs.txt") callgrind runs, $jobs at a time..." >&2
    xargs -P "$jobs" -d '\n' -n 1 bash -c <"$work/bundle-jobs.txt"

    # Per-block thread CPU time, one case after another on the pinned core.
    : >"$work/bundle-timed.txt"
    timed() {
        local prefix="$1"
        shift
        taskset -c "$cpu" "$player" "$@" --runs 3 | grep '^bundle ' | sed "s/^bundle /bundle build=$prefix /" \
            >>"$work/bundle-timed.txt" || echo "[bundle] failed: $*" >&2
    }
    for entry in "${bundles[@]}"; do
        prefix="${entry%%=*}" bundle="${entry#*=}"
        echo "[bundle:$prefix] Per-block thread CPU time..." >&2
        timed "$prefix" --plugin "$bundle" --side ours --case passage --program "$top"
        timed "$prefix" --plugin "$bundle" --side ours --case held --program "$top" --held-keys "$held_keys"
    done
    echo "[bundle:fluid] Per-block thread CPU time..." >&2
    timed fluid --side fluid --case passage
    timed fluid --side fluid --case held --held-keys "$held_keys"

    if [ -n "${LYR_BENCH_RAW:-}" ]; then
        cat "$work/above-root.txt" "$work/bundle-timed.txt" "$work"/bcg.*.txt >>"$LYR_BENCH_RAW"
    fi

    python3 - "$work" "$cpu" "$top" "$held_keys" <<'EOF'
import glob, os, sys

work, cpu, top, held_keys = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]


def pairs(line):
    return dict(p.split("=", 1) for p in line.split("#")[0].split() if "=" in p)


above = {}
for line in open(f"{work}/above-root.txt"):
    if line.startswith("aboveroot "):
        p = pairs(line)
        p["name"] = line.split("#", 1)[1].strip()
        above[int(p["program"])] = p

ir, names = {}, {}
for path in glob.glob(f"{work}/bcg.*.out"):
    key = os.path.basename(path)[len("bcg."):-len(".out")]
    totals = [l for l in open(path) if l.startswith("totals:")]
    txt = open(path[:-4] + ".txt").read()
    if totals and "bundle " in txt:
        ir[key] = int(totals[0].split()[1])
        names[key] = txt.split("#", 1)[1].strip()

timed = {}
for line in open(f"{work}/bundle-timed.txt"):
    p = pairs(line)
    timed[(p["build"], p["case"])] = p

builds = [b for b in ("before", "after") if any(k.startswith(b + ".") for k in ir)]
fluid_passage, fluid_held = ir.get("fluid.passage"), ir.get("fluid.held")
top_name = above[top]["name"]


def gir(v):
    return "n/a" if v is None else f"{v / 1e9:.2f} G"


def ratio(v, ref):
    return "" if v is None or not ref else f" ({v / ref:.2f}x FluidSynth)"


def core(build, case):
    p = timed.get((build, case))
    return "n/a" if p is None else f"{float(p['core_pct']):.1f} % of a core"


def blocks(build, case):
    p = timed.get((build, case))
    if p is None:
        return "n/a"
    return f"p99 {float(p['p99_pct']):.1f} %, worst {float(p['worst_pct']):.1f} %; {p['over50']} of {p['blocks']} over 50 %"


def met(ok):
    return "met" if ok else "NOT met"


def goal_passage(build):
    values = [ir.get(f"{build}.passage.{p}") for p in above]
    if not fluid_passage or values[top] is None:
        return "n/a"
    if None in values:
        return "n/a (not every program measured)"
    over = [above[p]["name"] for p, v in zip(above, values) if v > fluid_passage]
    return met(not over) + ("" if not over else f" ({len(over)} over: {', '.join(over)})")


def goal_core(build):
    p = timed.get((build, "held"))
    return "n/a" if p is None else met(float(p["core_pct"]) <= 10.0)


def goal_blocks(case):
    def check(build):
        p = timed.get((build, case))
        return "n/a" if p is None else met(int(p["over50"]) == 0)
    return check


print()
print(f"Through the bundle: processBlock of the built VST3 through JUCE's hosting, 48 kHz, block 64, "
      f"beside FluidSynth 2.3 playing the same notes.")
print()
print("| measure | " + " | ".join("ours, " + b if len(builds) > 1 else "ours" for b in builds) + " | FluidSynth | goal |")
print("|---|" + "---|" * len(builds) + "---|---|")
rows = [
    (f"dense passage (6 s of 16-note chords, pedal) in {top_name}: instructions",
     lambda b: gir(ir.get(f"{b}.passage.{top}")) + ratio(ir.get(f"{b}.passage.{top}"), fluid_passage),
     gir(fluid_passage), "at or below FluidSynth's, in every factory program: "),
    ("dense passage: share of a core", lambda b: core(b, "passage"), core("fluid", "passage"), ""),
    ("dense passage: per block at 64 (share of the budget)", lambda b: blocks(b, "passage"),
     blocks("fluid", "passage"), "no block over 50 %: "),
    (f"256 held voices in {top_name}, half above the source rate: instructions",
     lambda b: gir(ir.get(f"{b}.held.{top}")) + ratio(ir.get(f"{b}.held.{top}"), fluid_held), gir(fluid_held), ""),
    ("256 held voices: share of a core", lambda b: core(b, "held"), core("fluid", "held"), "≤ 10 % of a core: "),
    ("256 held voices: per block at 64 (share of the budget)", lambda b: blocks(b, "held"), blocks("fluid", "held"),
     "no block over 50 %: "),
]
goal_of = {0: goal_passage, 2: goal_blocks("passage"), 4: goal_core, 5: goal_blocks("held")}
for i, (name, ours, fluid, goal) in enumerate(rows):
    if i in goal_of:
        goal += "; ".join(f"{b} {goal_of[i](b)}" if len(builds) > 1 else goal_of[i](b) for b in builds)
    print("| " + " | ".join([name] + [ours(b) for b in builds] + [fluid, goal]) + " |")

print()
print("The dense passage in every factory program (instructions of its processed blocks; goal: at or below "
      f"FluidSynth's {gir(fluid_passage)}):")
print()
print("| program | passage notes above the root / above the source rate | "
      + " | ".join("ours, " + b if len(builds) > 1 else "ours" for b in builds) + " |")
print("|---|---|" + "---|" * len(builds))
for p in sorted(above):
    cells = []
    for b in builds:
        v = ir.get(f"{b}.passage.{p}")
        cells.append("n/a" if v is None else f"{gir(v)}, {v / fluid_passage:.2f}x" if fluid_passage else gir(v))
        if v is not None and names.get(f"{b}.passage.{p}") != above[p]["name"]:
            cells[-1] += f" (the bundle calls it {names.get(f'{b}.passage.{p}')})"
    print(f"| {p}: {above[p]['name']} | {float(above[p]['above_root_pct']):.0f} % / "
          f"{float(above[p]['above_rate_pct']):.0f} % | " + " | ".join(cells) + " |")

print()
print(f"Instructions: callgrind, every instruction executed (on every thread) from the first processed block's "
      f"start to the last one's end, nothing before (loading, program switch, 3 s of silence; the held notes' "
      f"first 0.5 s); the held voices counted over 0.5 s. Share of a core and per block: each processed block's "
      f"thread CPU time (CLOCK_THREAD_CPUTIME_ID) against its 1.33 ms budget, pinned to core {cpu}, the least of "
      f"3 runs for each figure; the held voices over 6 s. Ours: each factory program at its own polyphony in the "
      f"passage, polyphony 256 for the held voices (keys {held_keys} on all 16 channels). FluidSynth 2.3: "
      f"FluidR3_GM's piano on all 16 channels, its default (4th-order) interpolation, reverb on, chorus off, "
      f"polyphony 1024 (a stereo sample takes two voices). 'Above the source rate': the note reads its sample "
      f"faster than the sample's own rate at 48 kHz (where reads widen); the passage's program is the one with "
      f"the most such notes (lyr_bench_versus --above-root).")
for line in open(f"{work}/bundle-timed.txt"):
    p = pairs(line)
    if p.get("policy") != "SCHED_FIFO":
        print(f"- {p['build']} {p['case']}: {p.get('policy')} (SCHED_FIFO refused)")
        break
EOF
fi
