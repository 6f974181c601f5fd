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

print("%d passed, %d failed" % (1 if failures == 0 else 0, 1 if failures else 0))
sys.exit(1 if failures else 0)
