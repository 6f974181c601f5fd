#!/usr/bin/python3
"""Drops a drum performance's MIDI file, from a GTK drag source as a file
manager offers it, onto Orvanthe's window on a real X11 desktop (Xvfb with
openbox), and checks from the log that its groove was learned:
- the standalone app's window, dropped at three places (the type buttons,
  the knobs, the drag strip): every drop must be learned;
- the LV2's window embedded in jalv.gtk3: the host's top-level window gets
  the XDND messages; the check reports whether they reach the plug-in and
  fails if that changes from what the README says (not reached).

Usage: check_groove_drop.py STANDALONE LV2_BUNDLE. Ends with 'N passed, M failed'."""
import argparse
import os
import re
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from check_drop import (Tally, desktop_env, drag, editor_position, launcher, place, run, start_xvfb,  # noqa: E402
                        stop_all, wait_for, window_id)
from jack_transport import start_jackd, wait_for_jackd  # noqa: E402

URI = "urn:orvanthe:orvanthe"
# Points of the editor (400 x 384): a type button, a knob, the drag strip.
STANDALONE_TITLE_BAR = 28
DROP_POINTS = [("the Bass button", (200, 40)), ("the Timing knob", (200, 190)), ("the drag strip", (330, 316))]


def swung_performance(path):
    """Eight bars of eighths on channel 10, the off-beats a sixth of a quarter late."""
    import mido
    f = mido.MidiFile(ticks_per_beat=960)
    track = mido.MidiTrack()
    f.tracks.append(track)
    events = []
    for step in range(64):
        tick = step * 480 + (160 if step % 2 else 0)
        events += [(tick, 1), (tick + 100, 0)]
    now = 0
    for tick, on in sorted(events):
        track.append(mido.Message("note_on" if on else "note_off", channel=9, note=42, velocity=90 if on else 0,
                                  time=tick - now))
        now = tick
    f.save(path)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("standalone")
    p.add_argument("lv2_bundle")
    a = p.parse_args()

    work = tempfile.mkdtemp(prefix="orvanthe-groove-drop.")
    server = f"orvanthe-groove-{os.getpid()}"
    env = desktop_env(work, server, a.lv2_bundle)
    log_path = f"{work}/home/.config/Orvanthe/Logs.txt"
    processes = []
    start = launcher(env, processes)
    tally = Tally()
    verdict = tally.verdict

    def learned():
        if not os.path.exists(log_path):
            return []
        with open(log_path, errors="replace") as f:
            return re.findall(r"Groove learned from (.*?):", f.read())

    def drop_at(editor, point):
        before = len(learned())
        target = (editor[0] + point[0], editor[1] + point[1])
        drag((130, 720), target, env)
        return wait_for(lambda: learned()[before:], 5)

    try:
        env["DISPLAY"] = start_xvfb("1280x900x24", processes)
        start("openbox")
        performance = f"{work}/swung hats.mid"
        swung_performance(performance)
        start("/usr/bin/python3", f"{HERE}/drag_source.py", performance, "groove-source", "10", "660")
        place("groove-source", 10, 660, 240, 120, env)

        # The standalone app: its own top-level window takes the drop.
        app = start(a.standalone)
        wid = wait_for(lambda: window_id("Orvanthe", env), 20)
        if wid is None:
            raise RuntimeError("the app's window did not show")
        run("xdotool", "windowmove", wid, "300", "40", env=env)
        time.sleep(0.5)
        geometry = dict(re.findall(r"(\w+)=(-?\d+)", run("xdotool", "getwindowgeometry", "--shell", wid, env=env)))
        # The editor sits under the app's own title bar.
        editor = (int(geometry["X"]), int(geometry["Y"]) + STANDALONE_TITLE_BAR)
        for label, point in DROP_POINTS:
            got = drop_at(editor, point)
            verdict(f"standalone app, dropped on {label}", got == ["swung hats.mid"], repr(got))
        app.terminate()
        app.wait(10)

        # The LV2 in jalv.gtk3: the plug-in's window is embedded in jalv's.
        processes.append(start_jackd(server, 256, env))
        if not wait_for_jackd(server, 20):
            raise RuntimeError("jackd did not start")
        start("jalv.gtk3", "-n", "orvanthe-groove", URI)
        editor = wait_for(lambda: editor_position(env), 30)
        if editor is None:
            raise RuntimeError("the plug-in's window did not show in jalv")
        run("xdotool", "search", "--name", "Orvanthe", "windowmove", "%@", "300", "40", env=env)
        time.sleep(0.5)
        editor = editor_position(env)
        if "ORVANTHE_SCREENSHOT" in os.environ:  # to see where the drop goes
            run("import", "-window", "root", os.environ["ORVANTHE_SCREENSHOT"], env=env)
        got = drop_at(editor, DROP_POINTS[1][1])
        verdict("jalv.gtk3: a drop on the plug-in's window does not reach it (as the README says)", not got,
                repr(got))
    except Exception as e:  # noqa: BLE001
        verdict("setup", False, str(e))
    finally:
        stop_all(processes)
    return tally.close()


if __name__ == "__main__":
    sys.exit(main())
