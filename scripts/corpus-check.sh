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

settings=(
  "--seed 1"
  "--seed 2 --randomness 5 --timing 5 --intensity 5"
  "--seed 3 --randomness 0.5 --block-size 4096 --sample-rate 44100"
)
files=0; runs=0; failures=0
for dir in "${corpus_dirs[@]}"; do
  while IFS= read -r -d '' input; do
    files=$((files + 1))
    for type in drums bass pad; do
      for setting in "${settings[@]}"; do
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
    done
  done < <(find "$dir" -name '*.mid' -print0 2>/dev/null | sort -z)
done
echo "corpus: $files files, $runs renders, $failures failed"
[ "$files" -gt 0 ] || { echo "corpus: no MIDI files found (run scripts/setup.sh)"; exit 1; }
echo "$((runs - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
