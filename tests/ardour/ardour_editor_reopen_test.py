#!/usr/bin/env python3
"""The plug-in's editor closed and reopened in Debian's Ardour 7, judged by its pixels.

    ardour_editor_reopen_test.py --bundle <Veloran Opal Keys.vst3> --case <case> [--artifacts DIR]

Cases:
  editorReopenedAfterHide     Ardour's default: a closed plug-in window is hidden and
                              the same view shown again when it is reopened
  editorReopenedAfterDestroy  Ardour set to destroy a plug-in's GUI when its window
                              closes: every reopening makes a new view

Ardour's GUI opens the session with the plug-in's window open (its UI state says so).
The window is then closed as a desktop's close button closes it (WM_DELETE_WINDOW)
and reopened from the processor box of the track's mixer strip, ROUNDS times. Each
time the reopened window must show the editor as it was when it was closed (not an
empty area), and the editor must still draw: a key pressed on its on-screen keyboard
lights. A PNG of the editor when first shown, of each reopened editor and of each
pressed key lands in the artifacts folder. Ardour must log no GTK criticals.

The run is isolated as in ardour_host_test.py (whose helpers it uses) and runs under
the same watchdog.
"""

import argparse
import os
import shlex
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import ardour_host_test as host  # noqa: E402
import xpixels  # noqa: E402

ROUNDS = 3

# The editor's smallest size; the deepest window at least this large inside Ardour's
# plug-in window is the plug-in's own (Ardour embeds it in a socket window).
EDITOR_MIN_SIZE = (500, 330)

# A reopened editor shows what it showed when closed: at least this share of its
# pixels within a few levels of the picture taken before the close.
SAME_PICTURE_SHARE = 0.97
# An empty area has one colour; the editor has thousands.
EDITOR_MIN_COLOURS = 200

# A white key of the on-screen keyboard, in the editor's 1000 x 660 design space.
KEY_POINT = (505, 290)
# A lit key changes at least this many of the editor's pixels (one key at 1000 x 660
# is about 12 x 90).
KEY_LIT_MIN_PIXELS = 300


def xdotool(run, *args):
    return subprocess.run(["xdotool", *map(str, args)], env=run.env(run.display), capture_output=True,
                          text=True, timeout=20)


def plugin_window(run):
    windows = host.editor_windows(run)
    return int(windows[0]) if windows else None


def editor_view(display, top):
    """The plug-in's own X window inside Ardour's plug-in window, or None."""
    best = None
    for depth, window in display.descendants(top):
        a = display.attributes(window)
        if a is None or a.map_state != 2:
            continue
        if a.width >= EDITOR_MIN_SIZE[0] and a.height >= EDITOR_MIN_SIZE[1]:
            if best is None or depth > best[0]:
                best = (depth, window)
    return best[1] if best else None


def wait_until(run, seconds, name, condition, gui):
    watch = host.Watch(run, os.path.join(run.work, "none"))
    watch.begin(seconds, name)
    result = []

    def holds():
        value = condition()
        if value:
            result.append(value)
        return bool(value)

    watch.wait_for(holds, process=gui)
    return result[-1]


def shoot(run, image, name):
    if run.artifacts and image.width:
        path = os.path.join(run.artifacts, name + ".png")
        image.write_png(path)
        run.log(f"PNG {path}")


def whole_display(run, display, name):
    screen = display.attributes(display.root)
    shoot(run, display.grab(0, 0, screen.width, screen.height), name)


def write_ui_config(run, behaviour):
    """Ardour's UI configuration: the plug-in windows' behaviour on close, when not
    Ardour's default."""
    if behaviour is None:
        return
    path = os.path.join(run.home, ".config", "ardour7", "ui_config")
    with open(path, "w", encoding="utf-8") as f:
        f.write(f"""<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <UI>
    <Option name="plugin-gui-behavior" value="{behaviour}"/>
  </UI>
</Ardour>
""")


def design_point(display, view, point):
    _, _, width, height = display.geometry(view)
    return round(point[0] * width / 1000), round(point[1] * height / 660)


def check_editor_picture(run, display, view, reference, label):
    """The editor's pixels: not an empty area, and like the reference when given."""
    picture = display.grab_window(view)
    colours = picture.distinct_colours()
    if colours < EDITOR_MIN_COLOURS:
        run.fail(f"{label}: the plug-in's window shows {colours} colour(s): an empty area, not the editor")
    if reference is not None:
        share = picture.share_like(reference)
        run.log(f"{label}: {share * 100:.1f} % of the pixels as before the close, {colours}+ colours")
        if share < SAME_PICTURE_SHARE:
            run.fail(f"{label}: only {share * 100:.1f} % of the editor's pixels are as they were before the "
                     f"close (at least {SAME_PICTURE_SHARE * 100:.0f} % expected)")
    return picture


def check_key_lights(run, display, view, before, name):
    """A press on the on-screen keyboard lights a key: the editor still draws."""
    x, y = design_point(display, view, KEY_POINT)
    xdotool(run, "mousemove", "--window", view, x, y)
    time.sleep(0.3)
    xdotool(run, "mousedown", 1)
    time.sleep(0.6)
    pressed = display.grab_window(view)
    xdotool(run, "mouseup", 1)
    shoot(run, pressed, name)
    changed = round((1.0 - pressed.share_like(before, tolerance=8)) * pressed.width * pressed.height)
    run.log(f"{name}: a key pressed changed {changed} of the editor's pixels")
    if changed < KEY_LIT_MIN_PIXELS:
        run.fail(f"{name}: a key pressed on the editor's keyboard changed {changed} pixels: "
                 f"the editor does not draw")
    # Away from the keyboard, so the next picture shows no hover.
    xdotool(run, "mousemove", 0, 0)
    time.sleep(1.0)


def reopen_from_mixer(run, display, gui, round_):
    """Double-clicks the plug-in in the processor box of the track's mixer strip (the
    first strip of Ardour's mixer, shown in the main window)."""
    main = wait_until(run, 20, "Ardour's main window", lambda: _main_window(run), gui)
    if round_ == 1:
        # Alt+M switches between the editor and the mixer: the mixer stays once shown.
        xdotool(run, "windowfocus", "--sync", main)
        xdotool(run, "key", "--window", main, "alt+m")
        time.sleep(2.0)
    whole_display(run, display, f"mixer-{round_}")
    x, y = PROCESSOR_POINT
    xdotool(run, "mousemove", "--window", main, x, y)
    time.sleep(0.3)
    xdotool(run, "click", "--repeat", 2, "--delay", 90, 1)


# Where Ardour 7.3 lays out the plug-in in the first strip of its mixer, in its main
# window as it opens on the test's display.
PROCESSOR_POINT = (338, 185)


def _main_window(run):
    out = xdotool(run, "search", "--onlyvisible", "--name", " - Ardour$").stdout.split()
    return int(out[0]) if out else None


def case_reopen(run, bundle, behaviour):
    host.prepare_plugin(run, bundle)
    host.run_lua(run, "new_session.lua", "session")
    session_dir = os.path.join(run.work, host.SESSION_NAME)
    host.show_editor_at_load(os.path.join(session_dir, host.SESSION_NAME + ".ardour"))

    if not host.find_tool("xdotool"):
        raise host.TestFailure("xdotool is not installed (Debian's package xdotool)")
    ardour = host.find_tool("ardour7", "ardour")
    if not ardour:
        raise host.TestFailure("Ardour is not installed (Debian's package ardour)")

    host.write_ardour_config(run)
    write_ui_config(run, behaviour)
    host.start_display(run)
    gui = run.start([ardour, "--no-splash", "--no-announcements", session_dir], "ardour-gui.log",
                    display=run.display)

    with xpixels.Display(run.display) as display:
        try:
            top = wait_until(run, 120, "Ardour opens the session with the plug-in's window",
                             lambda: plugin_window(run), gui)
            view = wait_until(run, 30, "the editor inside Ardour's plug-in window",
                              lambda: editor_view(display, top), gui)
            time.sleep(3.0)  # the first frames, fonts and skins
            reference = check_editor_picture(run, display, view, None, "the editor as Ardour opens it")
            shoot(run, reference, "open")
            check_key_lights(run, display, view, reference, "open-key")
            reference = display.grab_window(view)

            for round_ in range(1, ROUNDS + 1):
                closed_view = view
                display.close_request(top)
                wait_until(run, 20, f"close {round_}: Ardour's plug-in window goes",
                           lambda: plugin_window(run) is None or display.map_state(top) != 2, gui)
                time.sleep(1.0)
                whole_display(run, display, f"closed-{round_}")

                reopen_from_mixer(run, display, gui, round_)
                top = wait_until(run, 30, f"reopen {round_}: Ardour's plug-in window shows",
                                 lambda: plugin_window(run), gui)
                view = wait_until(run, 30, f"reopen {round_}: the editor inside it",
                                  lambda: editor_view(display, top), gui)
                time.sleep(2.0)
                label = f"reopened {round_} of {ROUNDS}"
                # Which path Ardour took: the hidden view shown again, or a new one.
                if (view == closed_view) != (behaviour is None):
                    run.fail(f"{label}: the editor's X window is {'the same' if view == closed_view else 'a new'} "
                             f"one, although Ardour was set to {behaviour or 'hide'} a closed plug-in window")
                picture = check_editor_picture(run, display, view, reference, label)
                shoot(run, picture, f"reopened-{round_}")
                if run.failures:
                    whole_display(run, display, f"reopened-{round_}-display")
                    break
                check_key_lights(run, display, view, picture, f"reopened-{round_}-key")
                reference = display.grab_window(view)
        except host.TestFailure:
            whole_display(run, display, "failed")
            run.tail("ardour-gui.log", 12)
            raise

    criticals = []
    with open(os.path.join(run.work, "ardour-gui.log"), "rb") as f:
        for line in f.read().decode("utf-8", "replace").splitlines():
            if "-CRITICAL" in line:
                criticals.append(line.strip())
    for line in criticals[:5]:
        run.fail(f"Ardour logged: {line[:200]}")
    run.stop(gui)


CASES = {
    "editorReopenedAfterHide": lambda run, bundle: case_reopen(run, bundle, None),
    "editorReopenedAfterDestroy": lambda run, bundle: case_reopen(run, bundle, "PluginGUIDestroyAny"),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--artifacts", help="folder for logs and PNGs")
    args = parser.parse_args()

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(3))

    run = host.Run(args.case, args.artifacts)
    print(f"Ardour test {args.case}: {shlex.quote(args.bundle)}", flush=True)
    try:
        CASES[args.case](run, os.path.abspath(args.bundle))
    except host.TestFailure as e:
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
