#!/usr/bin/env bash
# Runs the standalone application as a user would, under Xvfb and a JACK
# server on a dummy driver: window, screenshot, the transport (Play, the
# position moving, the space bar stopping it, a typed meter kept in the
# settings), clean quit, settings file, state restore, a take kept across a
# restart, the bar's message when no audio device runs, log runs.
# Usage: check-standalone.sh APP STATE_TOOL [SCREENSHOT.png]
# The screenshot is of the app's window (scripts/refresh-docs.sh puts it in docs/
# for the README).
set -euo pipefail
app=$1 state_tool=$2 shot=${3:-}
work=$(mktemp -d)
export HOME="$work/home"
mkdir -p "$HOME"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# Xvfb picks a free display itself and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

settings="$HOME/.config/Orvanthe.settings"
log="$HOME/.config/Orvanthe/Logs.txt"

# An audio device that runs: JACK's dummy driver, under a server name of our own.
# Servers killed earlier keep their places in JACK's registry of 8: free them.
/usr/bin/python3 "$(dirname "$0")/../tests/hosts/jack_registry.py" >/dev/null
export JACK_DEFAULT_SERVER="orvanthe-app-$$"
jackd --no-realtime -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
jack=$!
trap 'kill $xvfb $jack 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
mkdir -p "$HOME/.config"
cat >"$settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName=""
                 audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>
  </VALUE>
</PROPERTIES>
XML

# Starts the app, waits for its window, runs "$@" while it shows, quits it.
run_app() {
  "$app" >"$work/app.log" 2>&1 &
  local pid=$!
  window=""
  for _ in $(seq 100); do
    window=$(xdotool search --name '^Orvanthe$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window titled Orvanthe"
  sleep 1
  "$@"
  # Quit as a user does: the close button at the right end of the title bar.
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove --window "$window" $((WIDTH - 17)) 13 click 1
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "the app did not quit"; kill -9 "$pid"
  fi
  wait "$pid" || fail "the app exited with an error"
}

screenshot() {
  [ -z "$shot" ] || import -window "$window" "$shot" || fail "screenshot"
}

# The transport bar is the window's bottom 40 pixels: Play at its left, the
# meter box in the middle, the bar.beat display at its right.
position_crop() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  import -window "$window" -crop "80x30+$((WIDTH - 90))+$((HEIGHT - 35))" "$work/$1.png"
}
same_picture() {
  [ "$(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1)" = "0" ]
}

transport() {
  screenshot
  eval "$(xdotool getwindowgeometry --shell "$window")"
  position_crop start
  xdotool mousemove --window "$window" 40 $((HEIGHT - 20)) click 1
  sleep 2.2
  position_crop playing
  same_picture start playing && fail "the position did not move after Play"
  xdotool key --window "$window" space
  sleep 0.3
  position_crop stopped
  sleep 1
  position_crop still
  same_picture stopped still || fail "the position moved after the space bar stopped it"
  same_picture start stopped && fail "the position went back to the start on Stop"
  # A meter typed into the box.
  xdotool mousemove --window "$window" 250 $((HEIGHT - 20)) click 1
  sleep 0.3
  xdotool key --window "$window" ctrl+a
  xdotool type --window "$window" "7/8"
  xdotool key --window "$window" Return
  sleep 0.3
  true
}

stored_value() {
  /usr/bin/python3 -c "import sys,xml.etree.ElementTree as E; r=E.parse(sys.argv[1]).getroot(); print(next((v.get('val') for v in r if v.get('name')==sys.argv[2]), ''))" "$settings" "$1"
}

# Puts a state block (as orvanthe-state encodes it) into the settings.
store_state() {
  /usr/bin/python3 - "$settings" "$1" <<'PY'
import sys, xml.etree.ElementTree as E
tree = E.parse(sys.argv[1])
for value in tree.getroot():
    if value.get('name') == 'filterState':
        value.set('val', sys.argv[2])
tree.write(sys.argv[1])
PY
}

saved_state() {
  /usr/bin/python3 -c "import sys,xml.etree.ElementTree as E; r=E.parse(sys.argv[1]).getroot(); print(next(v.get('val') for v in r if v.get('name')=='filterState'))" "$settings"
}

echo "== first start: Play, the space bar, a meter"
run_app transport
[ -f "$settings" ] || fail "no settings file after quitting"
meter=$(stored_value transportMeter)
echo "meter kept: $meter"
[ "$meter" = "7/8" ] || fail "the typed meter was not kept: '$meter'"
state=$(saved_state) || fail "no filterState in the settings"
decoded=$(HOME="$work" "$state_tool" decode "$state" 2>/dev/null | tail -n 1)
echo "saved: $decoded"
[ "$decoded" = "intensity=1.8 timing=0.9 randomness=0 type=1" ] || fail "fresh state: $decoded"

echo "== start with intensity 3.0 stored"
stored=$(HOME="$work" "$state_tool" encode intensity=3.0 2>/dev/null | tail -n 1)
store_state "$stored"
run_app true
decoded=$(HOME="$work" "$state_tool" decode "$(saved_state)" 2>/dev/null | tail -n 1)
echo "saved: $decoded"
[ "$decoded" = "intensity=3 timing=0.9 randomness=0 type=1" ] || fail "restored state: $decoded"

echo "== a take outlives a restart"
/usr/bin/python3 - "$work/played.mid" <<'PY'
import sys, mido
midi = mido.MidiFile(type=0, ticks_per_beat=960)
track = mido.MidiTrack([mido.MetaMessage("track_name", name="Melody"), mido.MetaMessage("set_tempo", tempo=500000)])
for k, key in enumerate((60, 64, 67)):
    track += [mido.Message("note_on", channel=1, note=key, velocity=90, time=0 if k == 0 else 240),
              mido.Message("note_off", channel=1, note=key, time=700)]
track[-1].time = 700
midi.tracks.append(track)
midi.save(sys.argv[1])
PY
stored=$(HOME="$work" "$state_tool" encode intensity=2.0 "take=$work/played.mid" 2>/dev/null | tail -n 1)
HOME="$work" "$state_tool" decode "$stored" "$work/take-before.mid" >/dev/null 2>&1 || fail "no take in the stored state"
store_state "$stored"
run_app true
decoded=$(HOME="$work" "$state_tool" decode "$(saved_state)" "$work/take-after.mid" 2>/dev/null | tail -n 1)
echo "saved: $decoded"
[ "$decoded" = "intensity=2 timing=0.9 randomness=0 type=1 take=3 notes" ] || fail "restored take: $decoded"
grep -q "Take restored from the state: 3 notes" "$log" || fail "the app did not restore the take"
cmp -s "$work/take-before.mid" "$work/take-after.mid" || fail "the take's file changed across the restart"

echo "== no audio device: the bar says so, and Play does not pretend"
no_device() {
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove --window "$window" 40 $((HEIGHT - 20)) click 1
  sleep 1
  [ -z "${ORVANTHE_NO_DEVICE_SHOT:-}" ] || import -window "$window" "$ORVANTHE_NO_DEVICE_SHOT"
}
JACK_DEFAULT_SERVER="orvanthe-none-$$" run_app no_device
grep -q "No audio device is running: the transport cannot play" "$log" ||
  fail "the app did not say that no audio device runs"
[ "$(grep -c "Audio device running: the transport can play" "$log" || true)" -eq 0 ] ||
  fail "a device was reported running without one"

echo "== log"
starts=$(grep -c "^Orvanthe Log started" "$log" || true)
ends=$(grep -c "] Orvanthe Log ended" "$log" || true)
echo "log: $starts run headers, $ends endings"
[ "$starts" -eq 4 ] && [ "$ends" -eq 4 ] || fail "log runs: $starts started, $ends ended"

echo "$((failures == 0 ? 1 : 0)) passed, $((failures == 0 ? 0 : 1)) failed"
[ "$failures" -eq 0 ]
