#!/usr/bin/env bash
# Renders every file of the MIDI corpus with each humanizer type and a few
# settings, and checks every take with an independent reader.
# Usage: corpus-check.sh PATH/TO/orvanthe-render
set -euo pipefail
render=$1
root=$(cd "$(dirname "$0")/.." && pwd)
corpus_dirs=("${ORVANTHE_CORPUS_DIR:-/opt/orvanthe-corpus}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"

# Drums with three settings; Bass and Pad add an expression message to every
# block on each channel that plays, so they run with large blocks to keep the
# renders quick.
runs_for_file=(
  "drums|--seed 1"
  "drums|--seed 2 --randomness 5 --timing 5 --intensity 5"
  "drums|--seed 3 --randomness 0.5 --block-size 4096 --sample-rate 44100"
  "bass|--seed 4 --randomness 5 --timing 5 --intensity 5 --block-size 4096"
  "pad|--seed 5 --randomness 0.5 --block-size 8192 --sample-rate 44100"
)
files=0; runs=0; failures=0
for dir in "${corpus_dirs[@]}"; do
  while IFS= read -r -d '' input; do
    files=$((files + 1))
    for run in "${runs_for_file[@]}"; do
      type=${run%%|*} setting=${run#*|}
      runs=$((runs + 1))
      out="$work/take.mid"
      # shellcheck disable=SC2086
      if ! "$render" "$input" "$out" --type "$type" $setting >"$work/summary.txt" 2>"$work/err.txt"; then
        echo "FAIL render $input --type $type $setting: $(tail -n 1 "$work/err.txt")"
        failures=$((failures + 1)); continue
      fi
      if ! /usr/bin/python3 "$root/tests/tools/check_take.py" "$input" "$out"; then
        echo "FAIL check $input --type $type $setting"
        failures=$((failures + 1))
      fi
    done
  done < <(find "$dir" -name '*.mid' -print0 2>/dev/null | sort -z)
done
echo "corpus: $files files, $runs renders, $failures failed"
[ "$files" -gt 0 ] || { echo "corpus: no MIDI files found (run scripts/setup.sh)"; exit 1; }
echo "$((runs - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
