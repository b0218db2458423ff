#!/usr/bin/env python3
"""The built bundle in a real DAW: Debian's Ardour 7.

    ardour_host_test.py --bundle <Veloran Opal Keys.vst3> --case <case> [--artifacts DIR]

Cases:
  factoryProgramsHeadless   ardour7-lua: every factory program through Ardour's
                            preset mechanism, in ascending and descending order
  sessionSaveAndReopen      ardour7-lua: a program, three controls edited, the
                            session saved, reopened in a fresh process, compared
  presetWithEditorOpen      Ardour's GUI on a private X display with the plug-in's
                            editor open, every factory program chosen on its GUI
                            thread
  presetWithEditorNeverOpened  the same with the editor never opened
  userPresetHeadless        ardour7-lua: a user preset saved with Ardour's save_preset
                            (a .vstpreset file of the plug-in's state) and chosen
                            again with load_preset after other values were set
  userPresetWithEditorOpen  the same on Ardour's GUI thread with the editor open
  userPresetWithEditorNeverOpened  the same with the editor never opened

Each run is isolated: a temporary HOME and XDG folders, a copy of the bundle as the
only plug-in in ~/.vst3 (a copy, so a rebuild during the run changes nothing), a fresh
scan with Ardour's own scanner, Ardour's "None (Dummy)" audio backend. Every step runs
under a watchdog: a step that overruns its time ends Ardour and fails the test with
the step's name, and the whole run stays within TOTAL_BUDGET seconds.

Left out on purpose, because they are unreliable on Ardour's side and not the plug-in's:
  - Ardour's command-line export (ardour7-export): it hung on its own in three runs of
    eight on this kind of machine;
  - quitting the GUI through its Quit action: ARDOUR_UI::finish asks about the dirty
    session in a modal dialog and waits for a click; the GUI is ended by a signal once
    the checks are done, which Ardour does not catch.
"""

import argparse
import glob
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unicodedata
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))

PLUGIN_NAME = "Veloran Opal Keys"
TRACK_NAME = "Keys"
SESSION_NAME = "opal-session"
HOOK_NAME = "lyr-ardour-driver"

# The whole run, every step included; CTest's own timeout for these tests is larger,
# so that this watchdog, which cleans up after itself, always fires first.
TOTAL_BUDGET = 240.0

# The program and the controls (Ardour's indices) the save-and-reopen case edits.
EDIT_PROGRAM = 1
EDITED_CONTROLS = (1, 7, 20)
EDIT_FRACTION = 0.37

# The user preset: saved at EDIT_PROGRAM with the edited controls at EDIT_FRACTION,
# then loaded over OTHER_PROGRAM with them at OTHER_FRACTION.
USER_PRESET_NAME = "Opal user preset"
OTHER_PROGRAM = 4
OTHER_FRACTION = 0.81

# How long the GUI run waits, after a program is chosen, for Ardour's controls to show it.
SETTLE_SECONDS = 5


class TestFailure(Exception):
    pass


class Run:
    """The temporary world of one run and every process started in it."""

    def __init__(self, case, artifacts):
        self.case = case
        self.started = time.monotonic()
        self.root = tempfile.mkdtemp(prefix="lyr-ardour-")
        self.home = os.path.join(self.root, "home")
        self.work = os.path.join(self.root, "work")
        self.artifacts = os.path.join(artifacts, case) if artifacts else None
        self.processes = []
        self.failures = []
        self.display = None
        for d in (self.home, self.work):
            os.makedirs(d)
        if self.artifacts:
            shutil.rmtree(self.artifacts, ignore_errors=True)
            os.makedirs(self.artifacts)

    def elapsed(self):
        return time.monotonic() - self.started

    def log(self, text):
        print(f"[{self.elapsed():6.1f} s] {text}", flush=True)

    def fail(self, text):
        self.failures.append(text)
        print(f"FAIL: {text}", flush=True)

    def env(self, display=None):
        env = dict(os.environ)
        for name in ("DISPLAY", "VST3_PATH", "XAUTHORITY", "WAYLAND_DISPLAY", "SESSION_MANAGER"):
            env.pop(name, None)
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "LC_ALL": "C.UTF-8",
            "LANGUAGE": "C",
            "NO_AT_BRIDGE": "1",
        })
        if display:
            env["DISPLAY"] = display
        return env

    def start(self, argv, log_name, display=None, extra_env=None, **kwargs):
        log = open(os.path.join(self.work, log_name), "ab")
        env = self.env(display)
        env.update(extra_env or {})
        # A session of its own, so that a hung Ardour is ended with every child.
        p = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                             env=env, cwd=self.work, start_new_session=True, **kwargs)
        log.close()
        self.processes.append(p)
        return p

    def stop(self, p, grace=3.0):
        if p.poll() is None:
            for sig in (signal.SIGTERM, signal.SIGKILL):
                try:
                    os.killpg(p.pid, sig)
                except ProcessLookupError:
                    break
                try:
                    p.wait(timeout=grace)
                    break
                except subprocess.TimeoutExpired:
                    continue
        else:
            # The group may outlive its leader (a child of the wrapper script).
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass

    def deadline(self, seconds):
        return min(time.monotonic() + seconds, self.started + TOTAL_BUDGET)

    def save_logs(self):
        if not self.artifacts:
            return
        for path in glob.glob(os.path.join(self.work, "*.log")):
            shutil.copy(path, self.artifacts)

    def tail(self, log_name, lines=25):
        path = os.path.join(self.work, log_name)
        if not os.path.exists(path):
            return
        with open(path, "rb") as f:
            text = f.read().decode("utf-8", "replace").splitlines()
        print(f"--- last lines of {log_name} ---")
        for line in text[-lines:]:
            print("    " + line)

    def close(self):
        for p in reversed(self.processes):
            self.stop(p)
        self.save_logs()
        shutil.rmtree(self.root, ignore_errors=True)


def lua_string(text):
    out = ['"']
    for ch in text:
        if ch in '\\"':
            out.append("\\" + ch)
        elif ch == "\n":
            out.append("\\n")
        elif ord(ch) < 32:
            out.append("\\%03d" % ord(ch))
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def lua_value(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (int, float)):
        return repr(value)
    if isinstance(value, (list, tuple)):
        return "{ " + ", ".join(lua_value(v) for v in value) + " }"
    return lua_string(str(value))


def lua_program(script, cfg):
    """CFG, the shared library and one script, as one chunk of Lua."""
    parts = ["CFG = {"]
    for key, value in cfg.items():
        parts.append(f"\t{key} = {lua_value(value)},")
    parts.append("}")
    for name in ("lib.lua", script):
        with open(os.path.join(HERE, name), encoding="utf-8") as f:
            parts.append(f"-- {name}\n" + f.read())
    return "\n".join(parts) + "\n"


class Watch:
    """Follows a progress file and enforces the time of each step it announces."""

    def __init__(self, run, progress):
        self.run = run
        self.progress = progress
        self.offset = 0
        self.pending = b""
        self.step = None
        self.step_seconds = 0.0
        self.step_deadline = None
        self.data = []
        self.ended = False

    def begin(self, seconds, name):
        self.step = name
        self.step_seconds = seconds
        self.step_deadline = self.run.deadline(seconds)
        self.run.log(f"step: {name}")

    def poll(self):
        """Reads the lines written since the last call."""
        try:
            with open(self.progress, "rb") as f:
                f.seek(self.offset)
                chunk = f.read()
        except FileNotFoundError:
            return
        self.offset += len(chunk)
        self.pending += chunk
        *lines, self.pending = self.pending.split(b"\n")
        for raw in lines:
            line = raw.decode("utf-8", "replace")
            kind, _, rest = line.partition(" ")
            if kind == "step":
                seconds, _, name = rest.partition(" ")
                self.begin(float(seconds), name)
            elif kind == "data":
                self.data.append(rest.split("\t"))
            elif kind == "fail":
                self.run.fail(f"{rest} (in step: {self.step})")
            elif kind == "end":
                self.ended = True

    def expired(self):
        return self.step_deadline is not None and time.monotonic() > self.step_deadline

    def timeout_message(self):
        if time.monotonic() >= self.run.started + TOTAL_BUDGET:
            return f"the run's time budget of {TOTAL_BUDGET:.0f} s ran out in step '{self.step}'"
        return f"step '{self.step}' did not finish within {self.step_seconds:.0f} s: it hangs there"

    def wait_for(self, condition, process=None, on_timeout=None):
        """Polls until condition() holds; a step overrun or an early exit fails the run."""
        while True:
            self.poll()
            if condition():
                return True
            if process is not None and process.poll() is not None:
                self.poll()
                if condition():
                    return True
                raise TestFailure(f"{os.path.basename(process.args[0])} exited with code "
                                  f"{process.returncode} in step '{self.step}'")
            if self.expired():
                if on_timeout:
                    on_timeout()
                raise TestFailure(self.timeout_message())
            time.sleep(0.05)

    def rows(self, kind):
        return [d[1:] for d in self.data if d and d[0] == kind]


def find_tool(*names):
    for name in names:
        path = shutil.which(name)
        if path:
            return path
    return None


_ardour_lua = []


def ardour_lua_tool():
    """Debian's ardour7-lua, checked to be Ardour 7: the scripts use its Lua bindings,
    and the GUI hook its numbering of Lua signals."""
    if _ardour_lua:
        return _ardour_lua[0]
    tool = find_tool("ardour7-lua")
    if not tool:
        raise TestFailure("ardour7-lua is not installed (Debian's package ardour; scripts/install-deps.sh installs it)")
    try:
        version = subprocess.run([tool, "--version"], capture_output=True, text=True, timeout=30).stdout
    except subprocess.TimeoutExpired:
        raise TestFailure("ardour7-lua --version did not answer within 30 s")
    if "version 7." not in version:
        raise TestFailure(f"these scripts are written for Ardour 7; ardour7-lua says: {version.strip()[:80]}")
    _ardour_lua.append(tool)
    return tool


def prepare_plugin(run, bundle):
    """The bundle as the only VST3 in ~/.vst3, scanned into a fresh Ardour cache.

    Headless Ardour (ardour7-lua) only reads the scan cache (ARDOUR::init_post_engine
    refreshes with cache_only), and the GUI does the same unless told to discover
    plug-ins at start, so the cache is written here by Ardour's own scanner; a cache
    older than the module counts as stale and the plug-in as missing."""
    if not os.path.isdir(bundle):
        raise TestFailure(f"no bundle at {bundle}: build the target VeloranOpalKeys_VST3 first")
    target = os.path.join(run.home, ".vst3", os.path.basename(bundle.rstrip("/")))
    shutil.copytree(bundle, target, symlinks=True)
    # Ardour takes its cache as valid only when the module is older, to the second,
    # than the cache file (vst3_valid_cache_file: st_mtime strictly less); a copy and a
    # scan within the same second would leave the plug-in "missing".
    past = time.time() - 3600
    for folder, _, files in os.walk(target):
        for name in files + [""]:
            os.utime(os.path.join(folder, name), (past, past), follow_symlinks=False)

    scanners = sorted(glob.glob("/usr/lib/ardour*/ardour-vst3-scanner"))
    if not scanners:
        raise TestFailure("Ardour's VST3 scanner (/usr/lib/ardour7/ardour-vst3-scanner) is not installed")
    scanner = scanners[-1]
    watch = Watch(run, os.path.join(run.work, "none"))
    watch.begin(60, "scan the bundle with Ardour's VST3 scanner")
    p = run.start([scanner, "-f", target], "vst3-scanner.log",
                  extra_env={"LD_LIBRARY_PATH": os.path.dirname(scanner)})
    watch.wait_for(lambda: p.poll() is not None)
    caches = glob.glob(os.path.join(run.home, ".cache", "ardour*", "vst", "*.v3i"))
    if p.returncode != 0 or not caches:
        run.tail("vst3-scanner.log")
        raise TestFailure(f"Ardour's VST3 scanner failed on the bundle (exit code {p.returncode})")
    with open(caches[0], encoding="utf-8") as f:
        cache = f.read()
    if f'name="{PLUGIN_NAME}"' not in cache:
        raise TestFailure(f"Ardour's scan of the bundle lists no plug-in named '{PLUGIN_NAME}'")


def run_lua(run, script, name, extra_cfg=None):
    """Runs one script in a fresh ardour7-lua process under the watchdog."""
    progress = os.path.join(run.work, f"{name}.progress")
    cfg = {
        "progress": progress,
        "plugin": PLUGIN_NAME,
        "track": TRACK_NAME,
        "session_dir": os.path.join(run.work, SESSION_NAME),
        "session_name": SESSION_NAME,
    }
    cfg.update(extra_cfg or {})
    program = os.path.join(run.work, f"{name}.lua")
    with open(program, "w", encoding="utf-8") as f:
        f.write(lua_program(script, cfg))

    watch = Watch(run, progress)
    watch.begin(60, f"start ardour7-lua for {script}")
    log = f"{name}.log"
    p = run.start([ardour_lua_tool(), program], log)
    try:
        watch.wait_for(lambda: watch.ended, process=p)
        watch.begin(30, f"ardour7-lua exits after {script}")
        watch.wait_for(lambda: p.poll() is not None)
    except TestFailure:
        run.stop(p)
        run.tail(log)
        raise
    if p.returncode != 0:
        run.tail(log)
        raise TestFailure(f"ardour7-lua exited with code {p.returncode} after {script}")
    if run.failures:
        run.tail(log)
    return watch


def floats(text):
    return [float(v) for v in text.split()]


def close_enough(a, b):
    return abs(a - b) <= 1e-6 + 1e-5 * max(abs(a), abs(b))


def differing(a, b):
    return [i for i, (x, y) in enumerate(zip(a, b)) if not close_enough(x, y)]


def pad(text, width):
    """text cut or filled to width terminal columns (CJK characters take two)."""
    out, used = [], 0
    for ch in text:
        w = 2 if unicodedata.east_asian_width(ch) in "WF" else 1
        if used + w > width:
            break
        out.append(ch)
        used += w
    return "".join(out) + " " * (width - used)


def table(names, rows, headers):
    """rows: (index, a, b); prints Ardour's index, the control's name and both values."""
    print(f"    {'index':>5}  {pad('name', 36)} {headers[0]:>14} {headers[1]:>14}")
    for i, a, b in rows:
        name = names[i] if i < len(names) else "?"
        print(f"    {i:>5}  {pad(name, 36)} {a:>14.7g} {b:>14.7g}")


def check_came_back(run, names, saved, values, when, header):
    """Fails the run where the controls read `when` differ from those saved; returns
    the indices that differ."""
    if len(values) != len(saved):
        run.fail(f"the plug-in has {len(values)} controls (read {when}), {len(saved)} when saved")
        return []
    diff = differing(saved, values)
    if diff:
        run.fail(f"{len(diff)} of {len(saved)} controls did not come back as saved (read {when}):")
        table(names, [(i, saved[i], values[i]) for i in diff], ("saved", header))
    else:
        run.log(f"all {len(saved)} controls came back as saved (read {when})")
    return diff


# ---------------------------------------------------------------------------------

def case_factory_programs(run, bundle):
    prepare_plugin(run, bundle)
    watch = run_lua(run, "factory_programs.lua", "programs", {"descending": True})
    names = (watch.rows("names") or [[]])[0]
    programs = watch.rows("program")
    if not programs:
        raise TestFailure("Ardour lists no factory program of the plug-in")
    run.log(f"Ardour lists {len(programs)} factory programs and {len(names)} controls")

    chosen = {}
    late = []
    for pass_name, k, ok, last_uri, now, settled in watch.rows("chosen"):
        k = int(k)
        uri, label = programs[k][1], programs[k][2]
        chosen[(pass_name, k)] = (floats(now), floats(settled))
        if ok != "true":
            run.fail(f"load_preset of program {k} '{label}' returned false ({pass_name} order)")
        if last_uri != uri:
            run.fail(f"after choosing program {k} '{label}' Ardour reports preset '{last_uri}' ({pass_name} order)")
        if differing(floats(now), floats(settled)):
            late.append(k)

    expected = len(programs) * 2
    if len(chosen) != expected:
        raise TestFailure(f"{len(chosen)} of {expected} program choices were reported")

    for k, (_, uri, label) in enumerate(programs):
        up = chosen[("ascending", k)][1]
        down = chosen[("descending", k)][1]
        diff = differing(up, down)
        if diff:
            run.fail(f"program {k} '{label}' reads differently depending on the program chosen before it "
                     f"(ascending order: after {k - 1}, descending order: after {k + 1}):")
            table(names, [(i, up[i], down[i]) for i in diff], ("ascending", "descending"))
    if late:
        # Not a fault: VST3 lets a plug-in pass the values a program sets with the next
        # block's output parameter changes, which Ardour takes into the controls it shows.
        run.log(f"for {len(late)} of {len(chosen)} choices the program's values reached Ardour's "
                f"controls only with later process cycles, not inside load_preset")
    fingerprints = {tuple(chosen[("ascending", k)][1]) for k in range(len(programs))}
    if len(programs) > 1 and len(fingerprints) == 1:
        run.fail("choosing a factory program changed none of the controls Ardour shows")

    print("    program  label")
    for k, (_, uri, label) in enumerate(programs):
        print(f"    {k:>7}  {label}")


def case_save_and_reopen(run, bundle):
    prepare_plugin(run, bundle)
    cfg = {"program": EDIT_PROGRAM, "edited": list(EDITED_CONTROLS), "fraction": EDIT_FRACTION}
    saved_watch = run_lua(run, "save_edited_program.lua", "save", cfg)
    names = (saved_watch.rows("names") or [[]])[0]
    program_values = floats(saved_watch.rows("program_values")[0][0])
    targets, ranges = {}, {}
    for i, value, ok, span in saved_watch.rows("edit"):
        targets[int(i)], ranges[int(i)] = float(value), float(span)
        if ok != "true":
            run.fail(f"Ardour refused to set control {i} '{names[int(i)]}' to {value}")
    for kind in ("readback_now", "readback_settled"):
        values = floats(saved_watch.rows(kind)[0][0])
        # A control may settle a little off the value set (a plug-in keeps an integer
        # or stepped quantity on its grid); back at the program's value, or far off,
        # it lost the edit.
        wrong = [i for i, v in targets.items()
                 if not close_enough(values[i], v)
                 and (close_enough(values[i], program_values[i]) or abs(values[i] - v) > 0.05 * ranges[i])]
        if wrong:
            run.fail(f"an edited control lost its value before the save was made ({kind}):")
            table(names, [(i, targets[i], values[i]) for i in wrong], ("set", "read back"))
        moved = [i for i in targets if i not in wrong and not close_enough(values[i], targets[i])]
        for i in moved:
            run.log(f"control {i} '{names[i]}' set to {targets[i]:.7g} reads {values[i]:.7g} ({kind})")
    saved_uri, saved_label, saved_text = saved_watch.rows("saved")[0]
    saved = floats(saved_text)
    run.log(f"saved: program '{saved_label}' ({saved_uri}); controls "
            + ", ".join(f"{i} '{names[i]}' {saved[i]:.4g} (program's {program_values[i]:.4g})" for i in targets))
    if not saved_uri.endswith(f":{EDIT_PROGRAM:04d}"):
        run.fail(f"before the save Ardour reports preset '{saved_uri}', not program {EDIT_PROGRAM}")
    if run.failures:
        raise TestFailure("the session to be saved is not as set up")

    restored_watch = run_lua(run, "restore_session.lua", "restore")
    restored_uri, restored_label, now_text, settled_text = restored_watch.rows("restored")[0]
    now, settled = floats(now_text), floats(settled_text)

    if restored_uri != saved_uri:
        run.fail(f"the program did not come back: saved '{saved_label}' ({saved_uri}), "
                 f"restored '{restored_label}' ({restored_uri})")
    for label, values in (("after a few process cycles", settled), ("right after the load", now)):
        diff = check_came_back(run, names, saved, values, label, "restored")
        back_to_program = [i for i in diff if close_enough(values[i], program_values[i])]
        if back_to_program:
            print(f"    of these, {len(back_to_program)} came back with the program's own value "
                  f"instead: {', '.join(str(i) for i in back_to_program)}")


def start_display(run):
    xvfb = find_tool("Xvfb")
    if not xvfb:
        raise TestFailure("Xvfb is not installed (Debian's package xvfb)")
    read_end, write_end = os.pipe()
    watch = Watch(run, os.path.join(run.work, "none"))
    watch.begin(20, "start a private X display (Xvfb)")
    run.start([xvfb, "-displayfd", str(write_end), "-screen", "0", "1920x1200x24", "-nolisten", "tcp"],
              "xvfb.log", pass_fds=(write_end,))
    os.close(write_end)
    number = b""
    os.set_blocking(read_end, False)

    def got_number():
        nonlocal number
        try:
            number += os.read(read_end, 64)
        except BlockingIOError:
            pass
        return number.endswith(b"\n")

    try:
        watch.wait_for(got_number, process=run.processes[-1])
    finally:
        os.close(read_end)
    run.display = ":" + number.decode().strip()
    run.log(f"X display {run.display}")


def screenshot(run, name):
    """A PNG of the whole display when xwd and ImageMagick are installed; else nothing."""
    xwd, convert = find_tool("xwd"), "/usr/bin/convert"
    if not run.artifacts or not run.display or not xwd or not os.path.exists(convert):
        return
    png = os.path.join(run.artifacts, name + ".png")
    try:
        shot = subprocess.run([xwd, "-root", "-silent"], env=run.env(run.display),
                              capture_output=True, timeout=20)
        subprocess.run([convert, "xwd:-", png], input=shot.stdout, capture_output=True, timeout=30)
        if os.path.exists(png):
            run.log(f"screenshot {png}")
    except (subprocess.TimeoutExpired, OSError):
        pass


def backtrace(run, p, name):
    """Where each thread of a hung process stands, when gdb is installed: the stack
    of Ardour's GUI thread shows which call of the plug-in never returned."""
    gdb = find_tool("gdb")
    if not gdb or p.poll() is not None:
        return
    try:
        out = subprocess.run([gdb, "-p", str(p.pid), "-batch", "-nx", "-ex", "set pagination off",
                              "-ex", "thread apply all bt 40"],
                             capture_output=True, text=True, timeout=60, env=run.env())
    except (subprocess.TimeoutExpired, OSError):
        return
    path = os.path.join(run.work, name + ".log")
    with open(path, "w", encoding="utf-8") as f:
        f.write(out.stdout)
    # gdb lists the main thread (Ardour's GUI thread) last; show its innermost frames.
    threads = out.stdout.split("\nThread ")
    main = [t for t in threads if t.lstrip().startswith("1 ")]
    if main:
        frames = [line for line in main[0].splitlines() if line.startswith("#")]
        print("--- Ardour's GUI thread (gdb) ---")
        for line in frames[:24]:
            print("    " + line.split(" at /")[0][:160])
    run.log(f"backtraces of every thread in {name}.log")


def editor_windows(run):
    """The ids of visible windows titled with the plug-in's name (Ardour's plug-in window)."""
    try:
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", PLUGIN_NAME],
                             env=run.env(run.display), capture_output=True, text=True, timeout=10)
    except subprocess.TimeoutExpired:
        return []
    return out.stdout.split()


def write_ardour_config(run):
    """Ardour's user configuration: no first-run wizard, the Dummy backend started
    without the Audio/MIDI dialog, and the driving hook in ui_scripts."""
    config_dir = os.path.join(run.home, ".config", "ardour7")
    os.makedirs(config_dir, exist_ok=True)
    # NewUserWizard::required() looks for this file.
    open(os.path.join(config_dir, ".a7"), "w").close()
    with open(os.path.join(config_dir, "config"), "w", encoding="utf-8") as f:
        f.write(f"""<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device=""
               sample-rate="48000" buffer-size="1024" n-periods="2" input-latency="0" output-latency="0"
               lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence"
               lru="{int(time.time())}"/>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
""")


def install_hook(run, progress, go, expected, user_preset=None):
    """The hook as a saved Lua callback of Ardour's ui_scripts file (LuaInstance::set_state).

    Ardour restores a callback by running the saved text, which sets s['f'] to the
    factory chunk; source text loads there like the byte code Ardour itself saves."""
    import base64
    cfg = {"progress": progress, "go": go, "plugin": PLUGIN_NAME, "track": TRACK_NAME,
           "expected": expected, "settle_ticks": SETTLE_SECONDS * 10}
    if user_preset:
        cfg.update(user_preset, user_preset=True)
    factory = lua_program("gui_hook.lua", cfg)
    saved = (f"s = {{}} s['n'] = {lua_string(HOOK_NAME)} "
             f"s['s'] = {lua_string('function factory () return function () end end')} "
             f"s['f'] = {lua_string(factory)} s['a'] = {{}}")
    # ActionHook is a std::bitset over luasignal_syms.h; to_string() puts the highest
    # signal first. LuaTimerDS is number 47 of the 49 signals of Ardour 7.3.
    n_signals, timer_ds = 49, 47
    signals = ["0"] * n_signals
    signals[n_signals - 1 - timer_ds] = "1"
    hook = ET.Element("LuaCallback", {"lua": "Lua 5.3", "id": "424242", "name": HOOK_NAME,
                                      "signals": "".join(signals)})
    hook.text = base64.b64encode(saved.encode("utf-8")).decode("ascii")
    root = ET.Element("UIScripts")
    ET.SubElement(root, "ActionScript")
    ET.SubElement(root, "ActionHooks").append(hook)
    ET.ElementTree(root).write(os.path.join(run.home, ".config", "ardour7", "ui_scripts"),
                               encoding="UTF-8", xml_declaration=True)


def show_editor_at_load(session_file):
    """Marks the plug-in's window as visible in the session's UI state, so that the
    GUI opens the editor when it loads the session (WM::Manager::show_visible), as it
    reopens the windows a user left open."""
    tree = ET.parse(session_file)
    root = tree.getroot()
    ids = None
    for route in root.iter("Route"):
        for proc in route.findall("Processor"):
            if proc.get("type") == "vst3" and proc.get("name") == PLUGIN_NAME:
                ids = (route.get("id"), proc.get("id"))
    if not ids:
        raise TestFailure("the saved session has no instance of the plug-in")
    extra = root.find("Extra")
    if extra is None:
        extra = ET.SubElement(root, "Extra")
    ui = extra.find("UI")
    if ui is None:
        ui = ET.SubElement(extra, "UI")
    # ProcessorBox names a plug-in's window proxy "P-<route id>-<processor id>".
    ET.SubElement(ui, "Window", {"name": f"P-{ids[0]}-{ids[1]}", "visible": "1", "x-off": "40",
                                 "y-off": "40", "custom-ui": "1"})
    tree.write(session_file, encoding="UTF-8", xml_declaration=True)


def check_preset_unmodified(run, session_file, watch):
    """A preset chosen and left alone must not count as modified in Ardour.

    Ardour marks the chosen preset modified (the '*' before its name in the plug-in
    window) on any parameter change the plug-in reports after load_preset has
    returned: performEdit (VST3Plugin::parameter_change_handler) and
    restartComponent(kParamValuesChanged) (VST3PI::update_shadow_data) both end in
    Plugin::parameter_changed_externally. Only changes reported inside the call are
    forgotten, by Plugin::load_preset at its end."""
    if [rc for (rc,) in watch.rows("saved_session")] != ["0"]:
        run.fail("Ardour's GUI could not save the session")
        return
    node = None
    for proc in ET.parse(session_file).getroot().iter("Processor"):
        if proc.get("type") == "vst3" and proc.get("name") == PLUGIN_NAME:
            node = proc.find("vst3")
    if node is None:
        run.fail("the session saved by the GUI has no state of the plug-in")
        return
    if node.get("parameter-changed-since-last-preset") not in ("0", None):
        run.fail(f"Ardour counts preset '{node.get('last-preset-label')}' as modified right after "
                 f"it was chosen (parameter-changed-since-last-preset=\"1\", shown as '*' before the "
                 f"preset's name): the plug-in reported parameter changes after load_preset had returned")


USER_PRESET_CFG = {"program": EDIT_PROGRAM, "other_program": OTHER_PROGRAM, "edited": list(EDITED_CONTROLS),
                   "fraction": EDIT_FRACTION, "other_fraction": OTHER_FRACTION, "preset_name": USER_PRESET_NAME}


def check_user_preset(run, watch, names, loaded_values):
    """The user preset came back as saved: Ardour chose it, and its controls read what
    they read when it was saved (loaded_values: (when, values) pairs)."""
    rows = watch.rows("saved")
    if not rows:
        raise TestFailure("the user preset was never saved")
    uri, saved_text = rows[0]
    saved = floats(saved_text)
    run.log(f"save_preset wrote '{uri}'")
    if not uri.startswith("VST3-S:"):
        run.fail(f"save_preset returned '{uri}', not a preset file of Ardour's (VST3-S:...)")
    before = floats(watch.rows("before_load")[0][0])
    if not differing(saved, before):
        run.fail("before the user preset was loaded the controls already read as saved: the test proves nothing")
    ok, last_uri = watch.rows("loaded")[0][:2]
    if ok != "true":
        run.fail("load_preset of the user preset returned false")
    if last_uri != uri:
        run.fail(f"after the user preset was chosen Ardour reports preset '{last_uri}'")
    for when, values in loaded_values:
        check_came_back(run, names, saved, values, when, "loaded")


def case_user_preset(run, bundle):
    prepare_plugin(run, bundle)
    watch = run_lua(run, "user_preset.lua", "user-preset", USER_PRESET_CFG)
    names = (watch.rows("names") or [[]])[0]
    if run.failures:
        return
    _, _, now, settled = watch.rows("loaded")[0]
    check_user_preset(run, watch, names, (("right after load_preset", floats(now)),
                                          ("after a few process cycles", floats(settled))))


def check_editor_window(run, editor_open):
    if editor_open and not editor_windows(run):
        run.fail("the plug-in's editor window is gone after the presets were chosen")
    if not editor_open and editor_windows(run):
        run.fail("a window of the plug-in opened although the editor never was")


def case_gui(run, bundle, editor_open, user_preset=False):
    prepare_plugin(run, bundle)
    names, expected = [], []
    if not user_preset:
        # What each program reads as in Ardour, headless, for the GUI run to compare with.
        reference = run_lua(run, "factory_programs.lua", "reference",
                            {"session_dir": os.path.join(run.work, "reference"), "descending": False})
        names = (reference.rows("names") or [[]])[0]
        expected = [settled for _, _, _, _, _, settled in reference.rows("chosen")]
    session_watch = run_lua(run, "new_session.lua", "session", {"names": user_preset})
    names = names or (session_watch.rows("names") or [[]])[0]
    session_dir = os.path.join(run.work, SESSION_NAME)
    if editor_open:
        show_editor_at_load(os.path.join(session_dir, SESSION_NAME + ".ardour"))

    if not find_tool("xdotool"):
        raise TestFailure("xdotool is not installed (Debian's package xdotool)")
    ardour = find_tool("ardour7", "ardour")
    if not ardour:
        raise TestFailure("Ardour is not installed (Debian's package ardour)")

    progress = os.path.join(run.work, "gui.progress")
    go = os.path.join(run.work, "go")
    write_ardour_config(run)
    install_hook(run, progress, go, expected, USER_PRESET_CFG if user_preset else None)
    start_display(run)

    watch = Watch(run, progress)
    watch.begin(120, "start Ardour's GUI and load the session")
    gui = run.start([ardour, "--no-splash", "--no-announcements", session_dir], "ardour-gui.log",
                    display=run.display)

    def on_timeout():
        screenshot(run, "hang")
        backtrace(run, gui, "ardour-gui-backtrace")

    try:
        watch.wait_for(lambda: watch.rows("ready") or watch.ended, process=gui, on_timeout=on_timeout)
        if not watch.rows("ready"):
            raise TestFailure("the driving hook ended before the session was ready")
        n_programs = int(watch.rows("ready")[0][0])
        if n_programs == 0:
            raise TestFailure("Ardour's GUI lists no factory program of the plug-in")

        if editor_open:
            watch.begin(30, "the plug-in's editor window shows")
            watch.wait_for(lambda: editor_windows(run), process=gui, on_timeout=on_timeout)
            time.sleep(1.0)  # let the editor draw once before the first program change
            screenshot(run, "editor-open")
        elif editor_windows(run):
            raise TestFailure("a window of the plug-in is open in the run that never opens the editor")

        with open(go, "w"):
            pass
        watch.begin(20, "the hook starts choosing programs")
        watch.wait_for(lambda: watch.ended, process=gui, on_timeout=on_timeout)
    except TestFailure:
        run.tail("ardour-gui.log", 8)
        run.stop(gui)
        raise

    if run.failures:
        # The hook stopped on an error of its own: nothing after it is meaningful.
        screenshot(run, "hook-error")
        run.stop(gui)
        return

    if user_preset:
        loaded = watch.rows("loaded")[0][2]
        unsettled = watch.rows("unsettled")
        check_user_preset(run, watch, names, [("right after load_preset on the GUI thread", floats(loaded))]
                          + [(f"on the GUI thread {SETTLE_SECONDS} s after load_preset", floats(values))
                             for _, values in unsettled])
        ticks = [int(t) for _, t in watch.rows("settled")]
        if ticks:
            run.log(f"Ardour's controls showed the user preset within {ticks[0] * 100} ms of load_preset")
        check_preset_unmodified(run, os.path.join(session_dir, SESSION_NAME + ".ardour"), watch)
        check_editor_window(run, editor_open)
        screenshot(run, "after-user-preset")
        run.log("Ardour's GUI saved and chose a user preset"
                + (" with the editor open" if editor_open else " with the editor never opened")
                + " and kept running")
        run.stop(gui)
        return

    chosen = watch.rows("chosen")
    for k, ok, last_uri, uri in chosen:
        if ok != "true":
            run.fail(f"load_preset of program {k} returned false on the GUI thread")
        if last_uri != uri:
            run.fail(f"after choosing program {k} Ardour's GUI reports preset '{last_uri}'")
    if len(chosen) != n_programs or len(expected) != n_programs:
        run.fail(f"{len(chosen)} of {n_programs} programs were chosen, {len(expected)} read headless")
    for k, values in watch.rows("unsettled"):
        k = int(k)
        want, got = floats(expected[k]), floats(values)
        run.fail(f"after program {k} was chosen on the GUI thread, Ardour's controls did not show "
                 f"the program within {SETTLE_SECONDS} s (headless: the same program chosen "
                 f"through the same call):")
        table(names, [(i, want[i], got[i]) for i in differing(want, got)], ("headless", "GUI"))
    check_preset_unmodified(run, os.path.join(session_dir, SESSION_NAME + ".ardour"), watch)
    ticks = [int(t) for _, t in watch.rows("settled")]
    if ticks:
        run.log(f"Ardour's controls showed each program within {max(ticks) * 100} ms of load_preset")
    check_editor_window(run, editor_open)
    screenshot(run, "after-programs")
    run.log(f"Ardour's GUI chose {len(chosen)} factory programs"
            + (" with the editor open" if editor_open else " with the editor never opened")
            + " and kept running")
    run.stop(gui)


CASES = {
    "factoryProgramsHeadless": case_factory_programs,
    "sessionSaveAndReopen": case_save_and_reopen,
    "presetWithEditorOpen": lambda run, bundle: case_gui(run, bundle, editor_open=True),
    "presetWithEditorNeverOpened": lambda run, bundle: case_gui(run, bundle, editor_open=False),
    "userPresetHeadless": case_user_preset,
    "userPresetWithEditorOpen": lambda run, bundle: case_gui(run, bundle, editor_open=True, user_preset=True),
    "userPresetWithEditorNeverOpened": lambda run, bundle: case_gui(run, bundle, editor_open=False,
                                                                    user_preset=True),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--artifacts", help="folder for logs and screenshots")
    args = parser.parse_args()

    # CTest ends a test that overruns with SIGTERM: clean up as on any other exit.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(3))

    run = Run(args.case, args.artifacts)
    print(f"Ardour test {args.case}: {shlex.quote(args.bundle)}", flush=True)
    try:
        CASES[args.case](run, os.path.abspath(args.bundle))
    except TestFailure as e:
        run.fail(str(e))
    finally:
        run.close()

    if run.failures:
        print(f"FAILED: Ardour.{args.case} ({len(run.failures)} problem(s), {run.elapsed():.1f} s)")
        return 1
    print(f"PASSED: Ardour.{args.case} ({run.elapsed():.1f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
