#!/usr/bin/env bash
# The built plug-in's editor in a real DAW session, checked by eye: Debian's Ardour 7
# on a private X display (Xvfb), driven with xdotool as a user would, with a PNG of
# each step.
#
#   scripts/ardour-editor-check.sh [--bundle DIR] [--out DIR] [--no-wm]
#
# Steps (PNG names in --out, default build/ardour-editor-check):
#   01-editor-open            the editor as Ardour opens it, 1000 x 660
#   02-typed-mix-0.5          the Mix knob's value field double-clicked, 0.5 typed on
#                             the keyboard and Return pressed
#   03-resized-2000x1320      Ardour's plug-in window made large enough for 2000 x 1320
#   04-japanese               Japanese chosen on the about page
#   05-long-name-rarod-i      "Rarod I マグネット式ピアノ" chosen in the preset browser
#   06-long-name-other        "クラシック・ラックピアノ J" chosen likewise
#   07-fx-output-speaker-ir   the FX / OUTPUT page, its Speaker IR section
#   08-closed                 the plug-in's window closed (the desktop's close request)
#   09-reopened               the window opened again from the mixer strip
#
# Each run is isolated: a temporary HOME with the bundle as the only plug-in in
# ~/.vst3, scanned by Ardour's own scanner, a session made by ardour7-lua with one MIDI
# track holding the plug-in, Ardour's "None (Dummy)" audio backend, and Ardour told to
# destroy a plug-in's GUI when its window closes (by default it only hides it), so that
# reopening makes a new editor. A window manager (openbox, when installed) gives the
# windows the keyboard focus as a desktop does; --no-wm runs without one.
#
# The reopening double-clicks the plug-in where Ardour 7.3 lays out the first strip of
# its mixer in this setting; when that moves, the run stops with 09-not-reopened.png.
# The keyboard focus logged at each step is the X window that gets the keys.
#
# Needs: ardour (with ardour7-lua and ardour-vst3-scanner), xvfb, xdotool, x11-utils
# (xwininfo), python3, and ImageMagick's import (else xwd; then .xwd files are left).

set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUNDLE="$ROOT/build/VeloranOpalKeys_artefacts/Release/VST3/Veloran Opal Keys.vst3"
OUT="$ROOT/build/ardour-editor-check"
USE_WM=1
PLUGIN="Veloran Opal Keys"

while [[ $# -gt 0 ]]; do
    case "$1" in
        --bundle) BUNDLE=$2; shift 2 ;;
        --out) OUT=$2; shift 2 ;;
        --no-wm) USE_WM=0; shift ;;
        -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
        *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done

need() {
    command -v "$1" > /dev/null || { echo "missing: $1 ($2)" >&2; exit 2; }
}
need ardour "Debian's package ardour"
need ardour7-lua "Debian's package ardour"
need Xvfb "Debian's package xvfb"
need xdotool "Debian's package xdotool"
need xwininfo "Debian's package x11-utils"
need python3 "Debian's package python3"
SCANNER=$(find /usr/lib -maxdepth 2 -path '/usr/lib/ardour*/ardour-vst3-scanner' 2> /dev/null | sort | tail -1)
[[ -x "$SCANNER" ]] || { echo "missing: Ardour's ardour-vst3-scanner" >&2; exit 2; }
[[ -d "$BUNDLE" ]] || { echo "no bundle at $BUNDLE: build the target VeloranOpalKeys_VST3 first" >&2; exit 2; }

WORK=$(mktemp -d /tmp/lyr-ardour-editor.XXXXXX)
export HOME="$WORK/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
export LC_ALL=C.UTF-8 LANGUAGE=C NO_AT_BRIDGE=1
unset VST3_PATH XAUTHORITY WAYLAND_DISPLAY SESSION_MANAGER
mkdir -p "$HOME" "$OUT"
rm -f "$OUT"/*.png "$OUT"/*.xwd

PIDS=()
cleanup() {
    local pid
    for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
        pid=${PIDS[$i]}
        kill -- "-$pid" 2> /dev/null || kill "$pid" 2> /dev/null || true
    done
    sleep 1
    for pid in "${PIDS[@]}"; do
        kill -9 -- "-$pid" 2> /dev/null || true
    done
    cp "$WORK"/*.log "$OUT"/ 2> /dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

log() { printf '[%s] %s\n' "$(date +%T)" "$*"; }

# Starts a command in a process group of its own, remembered for the clean-up.
start() {
    local logfile=$1
    shift
    setsid "$@" > "$WORK/$logfile" 2>&1 < /dev/null &
    PIDS+=($!)
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local seconds=$1
    shift
    local until=$((SECONDS + seconds))
    while ! "$@" > /dev/null 2>&1; do
        ((SECONDS < until)) || return 1
        sleep 0.2
    done
}

#------------------------------------------------------------------------------
log "bundle: $BUNDLE"
mkdir -p "$HOME/.vst3"
cp -a "$BUNDLE" "$HOME/.vst3/"
# Ardour takes its scan cache as valid only for a module older than the cache file.
find "$HOME/.vst3" -exec touch -h -d '1 hour ago' {} +
LD_LIBRARY_PATH=$(dirname "$SCANNER") "$SCANNER" -f "$HOME/.vst3/$(basename "$BUNDLE")" > "$WORK/scanner.log" 2>&1 \
    || { echo "Ardour's scanner failed on the bundle" >&2; exit 1; }

log "session: one MIDI track with the plug-in (ardour7-lua)"
SESSION="$WORK/opal-editor"
cat > "$WORK/session.lua" << EOF
local session = create_session ("$SESSION", "opal-editor", 48000)
assert (session, "ardour7-lua could not create the session")
local info = ARDOUR.LuaAPI.new_plugin_info ("$PLUGIN", ARDOUR.PluginType.VST3)
assert (not info:isnil (), "Ardour lists no VST3 named '$PLUGIN'")
session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
	ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), false, info, nil, nil, 1,
	"Keys", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
assert (session:save_state ("", false, false, false, false, false) == 0, "the session was not saved")
close_session ()
EOF
timeout 120 ardour7-lua "$WORK/session.lua" > "$WORK/session.log" 2>&1 || { tail "$WORK/session.log" >&2; exit 1; }

# The plug-in's window is marked open in the session's UI state, so Ardour opens the
# editor when it loads the session, as it reopens the windows a user left open.
python3 - "$SESSION/opal-editor.ardour" "$PLUGIN" << 'EOF'
import sys
import xml.etree.ElementTree as ET
path, plugin = sys.argv[1:3]
tree = ET.parse(path)
root = tree.getroot()
ids = [(route.get("id"), proc.get("id")) for route in root.iter("Route") for proc in route.findall("Processor")
       if proc.get("type") == "vst3" and proc.get("name") == plugin]
if not ids:
    sys.exit("the session holds no instance of the plug-in")
extra = root.find("Extra")
extra = extra if extra is not None else ET.SubElement(root, "Extra")
ui = extra.find("UI")
ui = ui if ui is not None else ET.SubElement(extra, "UI")
ET.SubElement(ui, "Window", {"name": "P-%s-%s" % ids[0], "visible": "1", "x-off": "0", "y-off": "0",
                             "custom-ui": "1"})
tree.write(path, encoding="UTF-8", xml_declaration=True)
EOF

# No first-run wizard, the Dummy backend without the Audio/MIDI dialog, and a closed
# plug-in window drops its GUI.
mkdir -p "$XDG_CONFIG_HOME/ardour7"
touch "$XDG_CONFIG_HOME/ardour7/.a7"
cat > "$XDG_CONFIG_HOME/ardour7/config" << EOF
<?xml version="1.0" encoding="UTF-8"?>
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
               lru="$(date +%s)"/>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF
cat > "$XDG_CONFIG_HOME/ardour7/ui_config" << 'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <UI>
    <Option name="plugin-gui-behavior" value="PluginGUIDestroyAny"/>
  </UI>
</Ardour>
EOF

#------------------------------------------------------------------------------
log "X display (Xvfb, 2560 x 1600)"
start xvfb.log Xvfb -displayfd 1 -screen 0 2560x1600x24 -nolisten tcp
# Xvfb writes its display number on its standard output, which is the log.
wait_for 20 grep -q '^[0-9]' "$WORK/xvfb.log" || { echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(grep -m1 '^[0-9]' "$WORK/xvfb.log")"
export DISPLAY
log "display $DISPLAY"

if [[ $USE_WM == 1 ]] && command -v openbox > /dev/null; then
    start openbox.log openbox --sm-disable
    sleep 1
    log "window manager: openbox"
else
    log "no window manager"
fi

log "Ardour's GUI with the session"
start ardour.log ardour --no-splash --no-announcements "$SESSION"

plugin_window() {
    xdotool search --onlyvisible --name "$PLUGIN" 2> /dev/null | head -1
}
plugin_window_shown() { [[ -n "$(plugin_window)" ]]; }
plugin_window_gone() { [[ -z "$(plugin_window)" ]]; }
wait_for 120 plugin_window_shown || { tail "$WORK/ardour.log" >&2; echo "the plug-in's window never showed" >&2; exit 1; }
sleep 3

# The plug-in's own X window: the deepest window under Ardour's plug-in window that is
# at least the editor's smallest size (Ardour embeds it in a socket window of its own).
editor_window() {
    xwininfo -tree -id "$1" | python3 -c '
import re, sys
best = None
for line in sys.stdin:
    m = re.match(r"^(\s*)(0x[0-9a-f]+) .*?(\d+)x(\d+)\+-?\d+\+-?\d+", line)
    if m and int(m.group(3)) >= 500 and int(m.group(4)) >= 330:
        depth = len(m.group(1))
        if best is None or depth > best[0]:
            best = (depth, m.group(2))
print(best[1] if best else "")'
}

TOP=$(plugin_window)
VIEW=$(editor_window "$TOP")
[[ -n "$VIEW" ]] || { echo "no editor window inside Ardour's plug-in window" >&2; exit 1; }
xdotool windowmove "$TOP" 0 0 windowraise "$TOP" 2> /dev/null || true
sleep 1

view_size() { xwininfo -id "$VIEW" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }

# A PNG of the desktop cut to Ardour's plug-in window (with its frame, if any).
shot() {
    local name=$1 geometry
    geometry=$(xwininfo -id "$(frame_of "$TOP")" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2} END {printf "%dx%d+%d+%d", w, h, (x < 0 ? 0 : x), (y < 0 ? 0 : y)}')
    if command -v import > /dev/null; then
        import -window root -crop "$geometry" +repage "$OUT/$name.png"
    else
        xwd -root -silent > "$OUT/$name.xwd"
    fi
    log "$name: editor $(view_size), keyboard focus on $(xdotool getwindowfocus -f 2> /dev/null | xargs printf '0x%x')"
}

# The outermost window below the root that holds $1 (the window manager's frame).
frame_of() {
    local w=$1 parent
    while true; do
        parent=$(xwininfo -children -id "$w" | awk '/Parent window id:/ {print $4}')
        [[ "$parent" == "$(xwininfo -root | awk '/Window id:/ {print $4}')" || -z "$parent" ]] && break
        w=$parent
    done
    echo "$w"
}

# A click (or $3 clicks) at a point of the editor's 1000 x 660 design space.
click_design() {
    local x=$1 y=$2 count=${3:-1} size width
    size=$(view_size)
    width=${size%x*}
    read -r px py < <(python3 -c "s = $width / 1000; print(round($x * s), round($y * s))")
    xdotool mousemove --window "$VIEW" "$px" "$py"
    sleep 0.3
    xdotool click --repeat "$count" --delay 90 1
    sleep 0.6
}

#------------------------------------------------------------------------------
shot 01-editor-open

log "double-click the Mix value, type 0.5 and Return"
click_design 907 595 2
log "keyboard focus after the double-click: $(xdotool getwindowfocus -f | xargs printf '0x%x') (editor window $VIEW)"
xdotool type --delay 120 "0.5"
xdotool key Return
sleep 0.8
shot 02-typed-mix-0.5

log "resize Ardour's plug-in window for a 2000 x 1320 editor"
read -r tw th < <(xwininfo -id "$TOP" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
read -r vw vh < <(view_size | tr x ' ')
xdotool windowsize "$TOP" $((2000 + tw - vw)) $((1320 + th - vh))
sleep 3
shot 03-resized-2000x1320

log "Japanese, on the about page"
click_design 130 29
click_design 901 29.5
click_design 967 29
shot 04-japanese

log "the longest Japanese names, from the preset browser"
click_design 500 29
click_design 185 251
click_design 793 515
sleep 1
shot 05-long-name-rarod-i
click_design 500 29
click_design 185 313
click_design 793 515
sleep 1
shot 06-long-name-other

log "FX / OUTPUT, section Speaker IR"
click_design 900 645
sleep 1
click_design 382 307
shot 07-fx-output-speaker-ir

log "close the plug-in's window as the desktop's close button does"
python3 - "$TOP" << 'EOF'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
display = x.XOpenDisplay(None)
window = int(sys.argv[1], 0)

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

class Event(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

event = Event()
event.client.type = 33  # ClientMessage
event.client.window = window
event.client.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.client.format = 32
event.client.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
event.client.data[1] = 0  # CurrentTime
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x.XFlush(display)
x.XCloseDisplay(display)
EOF
wait_for 20 plugin_window_gone || log "the plug-in's window is still on screen"
if command -v import > /dev/null; then
    import -window root "$OUT/08-closed.png"
fi
log "08-closed (the whole display)"

log "reopen it: Ardour's mixer (Alt+M), a double-click on the plug-in in the track's strip"
MAIN=$(xdotool search --onlyvisible --name " - Ardour$" | head -1)
xdotool windowactivate --sync "$MAIN" 2> /dev/null || xdotool windowfocus "$MAIN"
xdotool key --window "$MAIN" alt+m
sleep 2
# The first processor of the first strip, where Ardour 7.3 lays it out in a window of
# this size (the main window as it opens on a 2560 x 1600 display).
xdotool mousemove --window "$MAIN" 338 185
sleep 0.3
xdotool click --repeat 2 --delay 90 1
if wait_for 30 plugin_window_shown; then
    sleep 3
    TOP=$(plugin_window)
    VIEW=$(editor_window "$TOP")
    shot 09-reopened
else
    import -window root "$OUT/09-not-reopened.png" 2> /dev/null || true
    log "the plug-in's window did not open again: see 09-not-reopened.png for where the strip is"
    exit 1
fi
log "done: the PNGs are in $OUT"
