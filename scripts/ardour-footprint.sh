#!/usr/bin/env bash
# What a session of N MIDI tracks pays for Orvanthe in headless Ardour 7
# (Dummy backend): resident memory, the time to add the tracks, and the
# process's CPU with the transport stopped or rolling a dense drum pattern
# through every track. Compared in the same runs with no plug-in, x42's MIDI
# Thru (when installed) and three do-nothing plug-ins of our own that pass
# MIDI through: alone, with a silent stereo output, and with all of
# Orvanthe's ports (the output, a latency output and six control inputs).
# Run on demand; not part of the tests. Prints the median of the runs.
#
# Usage: ardour-footprint.sh [--tracks N] [--runs R] [--period FRAMES]
#                            [--seconds S] [--roll] [--only TEXT] LV2_BUNDLE VST3_BUNDLE
# (--only: just the rows whose name contains TEXT)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bench="$here/../benchmarks/ardour"
tracks=64 runs=3 period=64 seconds=10 roll=no only=
while [ $# -gt 2 ]; do
  case "$1" in
    --tracks) tracks=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --period) period=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --roll) roll=yes; shift ;;
    --only) only=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -eq 2 ] || { sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
lv2=$(realpath "$1")
vst3=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The do-nothing plug-ins.
mkdir -p "$work/lv2/thru.lv2"
cc -O2 -shared -fPIC "$bench/silent_stereo_thru.c" -o "$work/lv2/thru.lv2/thru.so"
midi_port() { # index symbol direction
  echo "[ a atom:AtomPort, lv2:$3 ; atom:bufferType atom:Sequence ; atom:supports midi:MidiEvent ; lv2:index $1 ; lv2:symbol \"$2\" ; lv2:name \"$2\" ]"
}
control_port() { # index symbol minimum maximum
  echo "[ a lv2:ControlPort, lv2:InputPort ; lv2:index $1 ; lv2:symbol \"$2\" ; lv2:name \"$2\" ; lv2:default $3 ; lv2:minimum $3 ; lv2:maximum $4 ]"
}
audio_port() { echo "[ a lv2:AudioPort, lv2:OutputPort ; lv2:index $1 ; lv2:symbol \"$2\" ; lv2:name \"$2\" ]"; }
cat >"$work/lv2/thru.lv2/manifest.ttl" <<TTL
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix atom: <http://lv2plug.in/ns/ext/atom#> .
@prefix midi: <http://lv2plug.in/ns/ext/midi#> .
@prefix doap: <http://usefulinc.com/ns/doap#> .
<urn:orvanthe:bench:thru> a lv2:Plugin, lv2:MIDIPlugin ; lv2:binary <thru.so> ; doap:name "Bench MIDI Thru" ;
  lv2:port $(midi_port 0 in InputPort) , $(midi_port 1 out OutputPort) .
<urn:orvanthe:bench:thru-stereo> a lv2:Plugin ; lv2:binary <thru.so> ; doap:name "Bench MIDI Thru, silent stereo" ;
  lv2:port $(midi_port 0 in InputPort) , $(midi_port 1 out OutputPort) , $(audio_port 2 left) , $(audio_port 3 right) .
<urn:orvanthe:bench:thru-ports> a lv2:Plugin ; lv2:binary <thru.so> ; doap:name "Bench MIDI Thru, Orvanthe's ports" ;
  lv2:port $(audio_port 0 left) , $(audio_port 1 right) , $(midi_port 2 in InputPort) , $(midi_port 3 out OutputPort) ,
  [ a lv2:ControlPort, lv2:OutputPort ; lv2:index 4 ; lv2:symbol "latency" ; lv2:name "Latency" ; lv2:portProperty lv2:reportsLatency, lv2:integer ] ,
  [ a lv2:ControlPort, lv2:InputPort ; lv2:index 5 ; lv2:symbol "freeWheeling" ; lv2:name "Freewheeling" ; lv2:designation lv2:freeWheeling ; lv2:default 0 ; lv2:minimum 0 ; lv2:maximum 1 ; lv2:portProperty lv2:toggled ] ,
  [ a lv2:ControlPort, lv2:InputPort ; lv2:index 6 ; lv2:symbol "enabled" ; lv2:name "Enabled" ; lv2:designation lv2:enabled ; lv2:default 1 ; lv2:minimum 0 ; lv2:maximum 1 ; lv2:portProperty lv2:toggled ] ,
  $(control_port 7 intensity 0 5) , $(control_port 8 timing 0 5) , $(control_port 9 randomness 0 1) , $(control_port 10 type 1 3) .
TTL

# Ardour hosts a VST3 only from its scan cache.
export HOME="$work/home" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME/.config/ardour7/scripts" "$XDG_CACHE_HOME"
cp "$bench/dense_drums.lua" "$HOME/.config/ardour7/scripts/"
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$vst3" >"$work/scan.log" 2>&1 || true
v3i=$(ls "$XDG_CACHE_HOME"/ardour7/vst/*.v3i 2>/dev/null | head -1)
[ -n "$v3i" ] || { cat "$work/scan.log"; echo "the VST3 scan found no plug-in" >&2; exit 1; }
vst3_uid=$(/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as E; print(E.parse(sys.argv[1]).getroot().find("VST3Info").get("uid"))' "$v3i")

configs=("none|none|x|" "bench MIDI Thru|LV2|urn:orvanthe:bench:thru|$work/lv2"
         "bench MIDI Thru, silent stereo|LV2|urn:orvanthe:bench:thru-stereo|$work/lv2"
         "bench MIDI Thru, Orvanthe's ports|LV2|urn:orvanthe:bench:thru-ports|$work/lv2")
[ -d /usr/lib/lv2/midifilter.lv2 ] && configs+=("x42 MIDI Thru|LV2|http://gareus.org/oss/lv2/midifilter#passthru|/usr/lib/lv2")
configs+=("Orvanthe LV2|LV2|urn:orvanthe:orvanthe|$(dirname "$lv2")" "Orvanthe VST3|VST3|$vst3_uid|")

one_run() { # kind id lv2_path -> "rss add cpu" or nothing
  local dir
  dir=$(mktemp -d -p "$work")
  printf 'session %s/s\ntracks %s\nkind %s\nid %s\nperiod %s\nseconds %s\nroll %s\n' \
    "$dir" "$tracks" "$1" "$2" "$period" "$seconds" "$roll" >"$dir/settings"
  (cd "$dir" && LV2_PATH="$3" VST3_PATH="$(dirname "$vst3")" timeout $((120 + 2 * seconds)) \
    ardour7-lua "$bench/footprint.lua" "$dir/settings" >"$dir/log" 2>&1) || true
  if grep -q '^FOOTPRINT' "$dir/log"; then
    sed -n 's/^FOOTPRINT rss_before=[0-9.]* rss_after=\([0-9.]*\) add_seconds=\([0-9.]*\) cpu_percent=\([0-9.]*\).*/\1 \2 \3/p' "$dir/log"
  else
    # A failed or stuck session counts as no result; its last lines say why.
    echo "  a run of $1 $2 gave no result: $(tail -3 "$dir/log" | tr '\n' ' ')" >&2
  fi
  rm -rf "$dir"
}
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

printf '%s tracks, %s-frame periods, %s s %s, median of %s runs\n' "$tracks" "$period" "$seconds" \
  "$([ $roll = yes ] && echo rolling || echo stopped)" "$runs"
printf '%-32s %12s %12s %10s\n' "plug-in" "RSS (MiB)" "add (s)" "CPU (%)"
for config in "${configs[@]}"; do
  IFS='|' read -r name kind id path <<<"$config"
  [[ "$name" == *"$only"* ]] || continue
  : >"$work/results"
  for _ in $(seq "$runs"); do one_run "$kind" "$id" "$path" >>"$work/results"; done
  printf '%-32s %12s %12s %10s\n' "$name" "$(cut -d' ' -f1 "$work/results" | median)" \
    "$(cut -d' ' -f2 "$work/results" | median)" "$(cut -d' ' -f3 "$work/results" | median)"
done
