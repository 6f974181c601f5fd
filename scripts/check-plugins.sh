#!/usr/bin/env bash
# Loads the built VST3 and LV2 plug-ins in hosts: the framework's VST3 host
# (orvanthe-plugin-check) and Debian's lilv tools for LV2.
# Usage: check-plugins.sh PLUGIN_CHECK VST3_BUNDLE LV2_BUNDLE
set -euo pipefail
check=$1
vst3=$(realpath "$2")
lv2=$(realpath "$3")
export HOME=$(mktemp -d)
trap 'rm -rf "$HOME"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

echo "== VST3: $vst3"
"$check" vst3 "$vst3" || fail "VST3 host check"

# The plug-in must not carry the framework's plug-in hosting code (its VST3
# host keeps its state under this name).
for so in "$vst3"/Contents/*/*.so "$lv2"/*.so; do
  ! grep -q "VST3PluginState" "$so" || fail "$so holds plug-in hosting code"
done

echo "== LV2: $lv2"
export LV2_PATH=$(dirname "$lv2")
uri="urn:orvanthe:orvanthe"
lv2ls | grep -qx "$uri" || fail "lv2ls does not list $uri"
info=$(lv2info "$uri") || fail "lv2info $uri"
echo "$info" | grep -q "Name: *Orvanthe" || fail "lv2info: name"
inputs=$(echo "$info" | grep -A1 "atom#AtomPort" | grep -c "InputPort" || true)
outputs=$(echo "$info" | grep -A1 "atom#AtomPort" | grep -c "OutputPort" || true)
[ "$inputs" -ge 1 ] && [ "$outputs" -ge 1 ] || fail "lv2info: atom ports in $inputs, out $outputs"
# The ports' MIDI support and the parameters are in the bundle's description.
grep -q "midi:MidiEvent" "$lv2/dsp.ttl" || fail "the atom ports do not carry MIDI"
for name in Intensity Timing Randomness Type; do
  grep -q "rdfs:label \"$name\"" "$lv2/dsp.ttl" || fail "parameter $name"
done

# jalv instantiates and runs it as a JACK client on a dummy driver.
# Servers killed earlier keep their places in JACK's registry of 8: free them.
/usr/bin/python3 "$(dirname "$0")/../tests/hosts/jack_registry.py" >/dev/null
export JACK_DEFAULT_SERVER="orvanthe-check-$$"
jackd --no-realtime -d dummy -r 48000 -p 512 >"$HOME/jackd.log" 2>&1 &
jack=$!
trap 'kill $jack 2>/dev/null; rm -rf "$HOME"' EXIT
sleep 2
(sleep 3; echo quit) | timeout 30 jalv "$uri" >"$HOME/jalv.log" 2>&1 || fail "jalv exited with an error"
grep -q "Plugin: *$uri" "$HOME/jalv.log" || fail "jalv did not load $uri"
grep -q "Orvanthe Log ended" "$HOME/.config/Orvanthe/Logs.txt" || fail "the plug-in did not run and close inside jalv"
grep -E "Plugin:|Sample rate|Block length" "$HOME/jalv.log"

echo "$((failures == 0 ? 1 : 0)) passed, $((failures == 0 ? 0 : 1)) failed"
[ "$failures" -eq 0 ]
