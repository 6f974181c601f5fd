#!/usr/bin/env bash
# Installs the Debian package as a user would, checks what it put where,
# removes it and checks that nothing is left behind.
# Usage: check-package.sh PACKAGE.deb PLUGIN_CHECK
set -euo pipefail
deb=$(realpath "$1")
check=$(realpath "$2")
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
apt_quiet() { as_root env DEBIAN_FRONTEND=noninteractive apt-get -y -qq "$@" >/dev/null; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

echo "== lintian"
# Errors fail the check; warnings are shown (the README says which are kept and why).
lintian --fail-on error "$deb" ||
  fail "lintian reported errors"

echo "== install"
dpkg -s orvanthe >/dev/null 2>&1 && apt_quiet purge orvanthe
apt_quiet install "$deb" || { echo "FAIL apt-get install $deb"; exit 1; }
dpkg -L orvanthe | sort >"$work/files"
echo "$(wc -l <"$work/files") paths installed"

for path in /usr/bin/orvanthe /usr/bin/orvanthe-render \
  /usr/lib/vst3/Orvanthe.vst3/Contents/x86_64-linux/Orvanthe.so \
  /usr/lib/lv2/Orvanthe.lv2/manifest.ttl /usr/share/applications/orvanthe.desktop \
  /usr/share/icons/hicolor/scalable/apps/orvanthe.svg /usr/share/doc/orvanthe/copyright; do
  [ -e "$path" ] || fail "not installed: $path"
done
desktop-file-validate /usr/share/applications/orvanthe.desktop || fail "desktop entry"

echo "== LV2 from /usr/lib/lv2"
# Read whole before grep: grep -q stops reading at the first match, and the
# writer's broken pipe would fail the pipeline.
listed=$(LV2_PATH=/usr/lib/lv2 lv2ls)
grep -qx "urn:orvanthe:orvanthe" <<<"$listed" || fail "lv2ls does not list the plug-in"
info=$(LV2_PATH=/usr/lib/lv2 lv2info urn:orvanthe:orvanthe)
grep -q "Bundle: *file:///usr/lib/lv2/Orvanthe.lv2/" <<<"$info" || fail "lv2info: not the installed bundle"

echo "== VST3 from /usr/lib/vst3"
HOME="$work" "$check" vst3 /usr/lib/vst3/Orvanthe.vst3 >"$work/vst3.log" 2>&1 ||
  { cat "$work/vst3.log"; fail "the VST3 host check"; }
echo "$(grep -c "^ok " "$work/vst3.log") VST3 host checks passed"

for so in /usr/lib/vst3/Orvanthe.vst3/Contents/x86_64-linux/Orvanthe.so /usr/lib/lv2/Orvanthe.lv2/libOrvanthe.so; do
  echo "$(basename "$so"): $(stat -c %s "$so") bytes"
done

echo "== orvanthe-render"
version=$(orvanthe-render --version)
[ "$version" = "orvanthe-render $(dpkg-query -W -f '${Version}' orvanthe)" ] || fail "--version: $version"
/usr/bin/python3 - "$work/in.mid" <<'PY'
import sys, mido
track = mido.MidiTrack()
for i in range(16):
    track.append(mido.Message('note_on', channel=9, note=36, velocity=100, time=0 if i == 0 else 240))
    track.append(mido.Message('note_off', channel=9, note=36, velocity=0, time=240))
mido.MidiFile(ticks_per_beat=480, tracks=[track]).save(sys.argv[1])
PY
HOME="$work" orvanthe-render "$work/in.mid" "$work/out.mid" --seed 1 >"$work/stdout" 2>"$work/stderr" ||
  fail "orvanthe-render failed"
cat "$work/stdout"
[ ! -s "$work/stderr" ] || { cat "$work/stderr"; fail "orvanthe-render wrote to standard error"; }
grep -q "^notes in: 16, notes out: 16" "$work/stdout" || fail "summary"
! grep -qi "juce" "$work/stdout" || fail "framework lines on standard output"
grep -q "Orvanthe version" "$work/.config/Orvanthe/Logs.txt" || fail "the log lines did not go to the log file"
HOME="$work" orvanthe-render --quiet "$work/in.mid" "$work/out2.mid" --seed 1 >"$work/quiet" 2>&1 ||
  fail "orvanthe-render --quiet failed"
[ ! -s "$work/quiet" ] || fail "--quiet printed: $(cat "$work/quiet")"
cmp -s "$work/out.mid" "$work/out2.mid" || fail "--quiet changed the output"

echo "== remove"
apt_quiet purge orvanthe || fail "apt-get purge"
left=0
while read -r path; do
  # Folders the system shares (/usr/bin, /usr/lib/lv2 ...) may stay.
  if [ -e "$path" ] && ! [ -d "$path" ]; then echo "left behind: $path"; left=$((left + 1)); fi
done <"$work/files"
for dir in /usr/lib/vst3/Orvanthe.vst3 /usr/lib/lv2/Orvanthe.lv2 /usr/share/doc/orvanthe; do
  [ ! -e "$dir" ] || { echo "left behind: $dir"; left=$((left + 1)); }
done
[ "$left" -eq 0 ] || fail "$left paths left behind"

echo "$((failures == 0 ? 1 : 0)) passed, $((failures == 0 ? 0 : 1)) failed"
[ "$failures" -eq 0 ]
