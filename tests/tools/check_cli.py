#!/usr/bin/env python3
"""orvanthe-render as a Unix tool: its own summary on standard output and
nothing else, errors on standard error, --version, --quiet, and progress on
standard error only when that is a terminal.

Usage: check_cli.py ORVANTHE_RENDER LONG_INPUT.mid
"""
import os
import pty
import subprocess
import sys
import tempfile

render, long_input = sys.argv[1], sys.argv[2]
failures = 0


def check(condition, what):
    global failures
    print(("ok   " if condition else "FAIL ") + what)
    failures += 0 if condition else 1


def run(*args, env):
    return subprocess.run([render, *args], capture_output=True, text=True, env=env, timeout=600)


with tempfile.TemporaryDirectory() as home:
    env = dict(os.environ, HOME=home)
    out = os.path.join(home, "out.mid")

    version = run("--version", env=env)
    check(version.returncode == 0 and version.stdout.startswith("orvanthe-render ")
          and version.stdout.count("\n") == 1, "--version: " + version.stdout.strip())

    # A render long enough to pass the progress threshold, with standard error a pipe.
    piped = run(long_input, out, "--type", "bass", "--block-size", "64", env=env)
    check(piped.returncode == 0, "render exits 0")
    lines = piped.stdout.splitlines()
    check(len(lines) == 5 and lines[0].startswith("notes in: "),
          "standard output holds the summary only: %r" % lines[:2])
    check("JUCE v" not in piped.stdout + piped.stderr, "no framework version line")
    check("%" not in piped.stderr, "no progress on a pipe")
    log = open(os.path.join(home, ".config/Orvanthe/Logs.txt"), encoding="utf-8").read()
    check("Orvanthe version" in log and "setNotesAndEvents finished" in log,
          "the log lines go to the log file")

    quiet = run("--quiet", long_input, out, "--block-size", "4096", env=env)
    check(quiet.returncode == 0 and quiet.stdout == "", "--quiet prints no summary")

    bad = run(long_input, out, "--type", "flute", env=env)
    check(bad.returncode == 2 and bad.stdout == "" and "--type" in bad.stderr,
          "a bad option: exit 2, the reason on standard error")

    # Standard error a terminal: the progress line shows, and is cleared at the end.
    master, slave = pty.openpty()
    with open(os.path.join(home, "stdout"), "w") as stdout:
        process = subprocess.Popen([render, long_input, out, "--type", "bass", "--block-size", "64"],
                                   stdout=stdout, stderr=slave, env=env)
    os.close(slave)
    seen = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    process.wait(timeout=600)
    check(process.returncode == 0, "render with a terminal exits 0")
    check(os.path.basename(long_input).encode() + b": " in seen
          and (b"%" in seen or b"writing the take" in seen), "progress shown on a terminal")
    check(seen.rstrip().endswith(b"\x1b[K"), "the progress line is cleared at the end")
    check(open(os.path.join(home, "stdout")).read().startswith("notes in: "),
          "the summary still goes to standard output")

    # Grooves: --show-groove prints the table and exits; a file that teaches
    # nothing fails at once, before any output; a batch learns it in every render.
    import mido

    def eighths(path, late, channel=9, bars=4):
        midi = mido.MidiFile(ticks_per_beat=960)
        track = mido.MidiTrack()
        midi.tracks.append(track)
        events = []
        for step in range(8 * bars):
            tick = step * 480 + (late if step % 2 else 0)
            events += [(tick, 1), (tick + 100, 0)]
        now = 0
        for tick, on in sorted(events):
            track.append(mido.Message("note_on" if on else "note_off", channel=channel, note=42,
                                      velocity=80 if on else 0, time=tick - now))
            now = tick
        midi.save(path)

    swung = os.path.join(home, "swung.mid")
    eighths(swung, 160)
    shown = run("--show-groove", swung, env=env)
    rows = shown.stdout.splitlines()
    check(shown.returncode == 0 and rows[0] == 'groove "swung", timing in ms at the file\'s 120.00 bpm'
          and len(rows) == 18 and rows[4].split() == ["4/4", "1.3", "4", "+0.0", "+83.3"]
          and rows[3].split() == ["4/4", "1.2", "0", "-", "-"], "--show-groove prints the table: %r" % rows[:5])
    not_midi = os.path.join(home, "notes.mid")
    with open(not_midi, "w") as f:
        f.write("not a performance")
    refused = run("--show-groove", not_midi, env=env)
    check(refused.returncode == 1 and refused.stdout == ""
          and refused.stderr == "orvanthe-render: no groove learned from notes.mid: it is not a MIDI file\n",
          "--show-groove of a file that is not MIDI: exit 1, the reason: %r" % refused.stderr)
    straight = os.path.join(home, "straight.mid")
    eighths(straight, 0)
    if os.path.exists(out):
        os.remove(out)
    bad_groove = run(straight, out, "--groove", not_midi, env=env)
    check(bad_groove.returncode == 1 and not os.path.exists(out) and "no groove learned" in bad_groove.stderr,
          "--groove with a file that teaches nothing: exit 1, no output file")
    batch = os.path.join(home, "batch")
    other = os.path.join(home, "straight-too.mid")
    eighths(other, 0, bars=2)
    done = run("--out-dir", batch, straight, other, "--groove", swung, "--timing", "1", "--quiet", env=env)
    offbeats = []
    for name in ("straight.mid", "straight-too.mid"):
        path = os.path.join(batch, name)
        if os.path.exists(path):
            now = 0
            for m in mido.merge_tracks(mido.MidiFile(path).tracks):
                now += m.time
                if m.type == "note_on" and m.velocity > 0 and now % 960 >= 240:
                    offbeats.append(now % 960)
    check(done.returncode == 0 and len(offbeats) == 16 + 8 and set(offbeats) == {640},
          "--out-dir with --groove swings every file's off-beats: %r" % sorted(set(offbeats)))

print("%d passed, %d failed" % (1 if failures == 0 else 0, 1 if failures else 0))
sys.exit(1 if failures else 0)
