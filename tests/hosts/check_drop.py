#!/usr/bin/python3
"""Drags the take out of the built LV2 plug-in's window onto real X11 drop
targets, as a musician would, and checks that every target gets a file that
python3-mido reads with every note.

Under Xvfb with openbox: jalv.gtk3 hosts the plug-in on a JACK dummy driver,
a feeder plays a 4-bar channel-10 groove into it while the transport rolls,
and the transport stops, so the plug-in makes its take. xdotool then drags
the drop strip onto:
- a GTK3 window that finishes the drop at once and reads the file a second
  later (as programs that copy after the drop do);
- pcmanfm showing a folder on the same filesystem as the dragged file (it
  answers Move);
- pcmanfm showing a folder on another filesystem, a tmpfs (it answers Copy);
- Thunar on the same and on another filesystem: the drop needs no menu, the
  file is moved or copied, and the log says which;
- a GTK3 window that finishes every drop as failed: the log says "refused"
  and the file is removed;
and presses Escape during a drag onto the first window: the drag is
cancelled and nothing arrives. Last, with 20 older takes in the drag folder,
one more drag leaves at most 16 there.
Drops land on an empty part of the folder view; each dropped file is removed
after its check, as a drop on a file's icon would go to the file.

Usage: check_drop.py LV2_BUNDLE [--drags 3]. Ends with 'N passed, M failed'."""
import argparse
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from jack_transport import RATE, Transport, start_jackd, wait_for_jackd, wait_for_ports  # noqa: E402

URI = "urn:orvanthe:orvanthe"
EDITOR_SIZE = "400x384"
STRIP_CENTRE = (200, 316)  # of the drop strip, in the editor
BPM = 120.0


def groove():
    """Four bars of kick, snare and eighth-note hi-hat on channel 10."""
    events = []
    eighth = int(RATE * 60 / BPM / 2)
    for step in range(32):
        at = RATE // 10 + step * eighth  # a little after the start, inside bar 1
        keys = [42] + ([36] if step % 4 == 0 else [38] if step % 4 == 2 else [])
        for key in keys:
            events.append((at, (0x99, key, 100)))
            events.append((at + eighth // 2, (0x89, key, 0)))
    return sorted(events), sum(1 for _, e in events if e[0] == 0x99)


def run(*command, env=None):
    return subprocess.run(command, env=env, capture_output=True, text=True).stdout


def wait_for(condition, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.1)
    return condition()


def editor_position(env):
    """Where the plug-in's editor window is on the screen."""
    for line in run("xwininfo", "-root", "-tree", env=env).splitlines():
        match = re.search(r"\s" + EDITOR_SIZE + r"\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)", line)
        if match:
            return int(match.group(1)), int(match.group(2))
    return None


def window_id(title, env):
    ids = run("xdotool", "search", "--onlyvisible", "--name", title, env=env).split()
    return ids[0] if ids else None


def place(title, x, y, w, h, env):
    wid = wait_for(lambda: window_id(title, env), 20)
    if wid is None:
        raise RuntimeError(f"no window named {title}")
    run("xdotool", "windowsize", wid, str(w), str(h), env=env)
    run("xdotool", "windowmove", wid, str(x), str(y), env=env)
    time.sleep(0.5)


def drag(source, target, env, escape=False):
    """Press on the strip, move past the drag threshold, glide to the target,
    wiggle there (targets answer position messages), release (after pressing
    Escape, with escape)."""
    (sx, sy), (tx, ty) = source, target
    commands = [["mousemove", sx, sy], ["sleep", 0.3], ["mousedown", 1], ["sleep", 0.2]]
    commands += [c for d in (2, 4, 7, 10, 14) for c in (["mousemove", sx + d, sy], ["sleep", 0.08])]
    for i in range(1, 21):
        commands += [["mousemove", sx + 14 + (tx - sx - 14) * i // 20, sy + (ty - sy) * i // 20], ["sleep", 0.05]]
    commands += [c for d in (3, 6, 3, 0) for c in (["mousemove", tx + d, ty + d], ["sleep", 0.1])]
    commands += [["sleep", 0.4]] + ([["key", "Escape"], ["sleep", 0.3]] if escape else []) + [["mouseup", 1]]
    for command in commands:
        if command[0] == "sleep":
            time.sleep(command[1])
        else:
            run("xdotool", *map(str, command), env=env)


def notes_in(path):
    out = run("/usr/bin/python3", "-c",
              "import mido,sys\nm=mido.MidiFile(sys.argv[1])\n"
              "print(sum(1 for t in m.tracks for e in t if e.type=='note_on' and e.velocity>0))", path)
    return int(out) if out.strip().isdigit() else None


def make_take(server, env, events):
    transport = Transport(server, events, BPM, 4, 4)
    with transport.feeder, transport.capture:
        transport.feeder.transport_stop()
        transport.feeder.transport_locate(0)
        plugin_in, plugin_out = wait_for_ports(transport.feeder, "orvanthe-drop:", 30)
        transport.feeder.connect(transport.out, plugin_in)
        transport.capture.connect(plugin_out, transport.inp)
        time.sleep(0.3)
        transport.feeder.transport_start()
        end = events[-1][0] + RATE // 2
        wait_for(lambda: transport.feeder.transport_frame >= end, 60)
        transport.feeder.transport_stop()
        time.sleep(0.5)
        return len(transport.captured) > 0


def start_xvfb(screen, processes):
    """Starts Xvfb on a free display, which it names once it is ready; returns ':N'."""
    read_end, write_end = os.pipe()
    processes.append(subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
                                       "-nolisten", "tcp"], pass_fds=(write_end,),
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number:
        raise RuntimeError("Xvfb did not start")
    return ":" + number


def stop_all(processes):
    """Stops the processes, the last started first; kills any that stay."""
    for process in reversed(processes):
        process.terminate()
    for process in processes:
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()


class Tally:
    """Prints each check's verdict as it comes, and the closing 'N passed, M failed'."""

    def __init__(self):
        self.passed = self.failed = 0

    def verdict(self, label, ok, detail=""):
        print(f"{'ok  ' if ok else 'FAIL'} {label}{': ' + detail if detail else ''}", flush=True)
        self.passed += bool(ok)
        self.failed += not ok

    def close(self):
        """Prints the closing line; returns the exit code: 0 when something passed and nothing failed."""
        print(f"{self.passed} passed, {self.failed} failed")
        return 0 if self.failed == 0 and self.passed > 0 else 1


def desktop_env(work, server, lv2_bundle):
    """An environment with a home, cache and configuration of its own under work (so the plug-in's log and
    settings are the check's), the JACK server named server, and the LV2 bundle's folder to load from."""
    for folder in ("home", "cache", "config"):
        os.makedirs(f"{work}/{folder}")
    return dict(os.environ, HOME=f"{work}/home", XDG_CACHE_HOME=f"{work}/cache", XDG_CONFIG_HOME=f"{work}/config",
                JACK_DEFAULT_SERVER=server, NO_AT_BRIDGE="1", LV2_PATH=os.path.dirname(os.path.abspath(lv2_bundle)))


def launcher(env, processes):
    """A start(*command) that runs a command in env (read when it is called) and keeps it in processes, to be
    stopped with the rest."""
    def start(*command):
        process = subprocess.Popen(command, env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        processes.append(process)
        return process
    return start


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("lv2_bundle")
    p.add_argument("--drags", type=int, default=3)
    a = p.parse_args()

    work = tempfile.mkdtemp(prefix="orvanthe-drop.")  # the temporary folder's filesystem
    other_fs = tempfile.mkdtemp(prefix="orvanthe-drop.", dir="/dev/shm")
    same_fs = f"{work}/same-fs"
    thunar_same = f"{work}/thunar-same-fs"
    thunar_other = tempfile.mkdtemp(prefix="orvanthe-thunar.", dir="/dev/shm")
    for folder in ("same-fs", "thunar-same-fs"):
        os.makedirs(f"{work}/{folder}")
    server = f"orvanthe-drop-{os.getpid()}"
    env = desktop_env(work, server, a.lv2_bundle)
    log = f"{work}/drops.jsonl"
    processes = []
    start = launcher(env, processes)
    tally = Tally()
    verdict = tally.verdict

    try:
        env["DISPLAY"] = start_xvfb("1280x900x24", processes)
        start("openbox")
        processes.append(start_jackd(server, 256, env))
        if not wait_for_jackd(server, 20):
            raise RuntimeError("jackd did not start")
        start("jalv.gtk3", "-n", "orvanthe-drop", URI)
        events, expected_notes = groove()
        editor = wait_for(lambda: editor_position(env), 30)
        if editor is None:
            raise RuntimeError("the plug-in's window did not show")
        run("xdotool", "search", "--name", "Orvanthe", "windowmove", "%@", "20", "20", env=env)
        time.sleep(0.5)
        if not make_take(server, env, events):
            raise RuntimeError("the plug-in sent nothing while the transport rolled")
        editor = editor_position(env)
        strip = (editor[0] + STRIP_CENTRE[0], editor[1] + STRIP_CENTRE[1])

        start("/usr/bin/python3", f"{HERE}/drop_target.py", log, "late-reader", "780", "20")
        place("late-reader", 780, 20, 360, 260, env)
        start("pcmanfm", "--no-desktop", "--new-win", same_fs)
        place("same-fs", 460, 420, 380, 300, env)
        start("pcmanfm", "--no-desktop", "--new-win", other_fs)
        place(os.path.basename(other_fs), 860, 420, 380, 300, env)

        def entries():
            with open(log) as f:
                return [json.loads(line) for line in f]

        def reads():
            return [e for e in entries() if e.get("event") == "read"]

        def outcomes():
            """How each drag ended, as the plug-in logged it."""
            path = f"{work}/home/.config/Orvanthe/Logs.txt"
            if not os.path.exists(path):
                return []
            with open(path, errors="replace") as f:
                return re.findall(r"Drag & Drop Midi finished: (.*?)\r?$", f.read(), re.M)

        def dragged_files():
            return set(glob.glob(f"{work}/cache/orvanthe/drags/*.mid"))

        if "ORVANTHE_SCREENSHOT" in os.environ:  # to see the desktop when a drop fails
            run("import", "-window", "root", os.environ["ORVANTHE_SCREENSHOT"], env=env)
        targets = [("a GTK window that reads a second after the drop", (960, 150), None),
                   ("pcmanfm, same filesystem (Move)", (770, 680), same_fs),
                   ("pcmanfm, another filesystem (Copy)", (1170, 680), other_fs)]
        for label, point, folder in targets:
            for n in range(1, a.drags + 1):
                before = len(reads())
                drag(strip, point, env)
                if folder is None:
                    got = wait_for(lambda: reads()[before:], 5)
                    entry = got[0] if got else {}
                    ok = entry.get("exists") and entry.get("notes") == expected_notes
                    verdict(f"{label}, drag {n}", ok, "" if ok else json.dumps(entry or "no drop"))
                else:
                    files = wait_for(lambda: glob.glob(f"{folder}/*.mid") or None, 8) or []
                    counts = [notes_in(f) for f in files]
                    ok = counts == [expected_notes]
                    verdict(f"{label}, drag {n}", ok, "" if ok else f"files {files}, notes {counts}")
                    # A drop on the file's icon would go to the file, not the folder.
                    for f in files:
                        os.remove(f)
                time.sleep(1.0)

        # Thunar: no menu to answer, the file arrives (moved on its own
        # filesystem, copied to another).
        start("dbus-run-session", "--", "thunar", thunar_same)
        place(os.path.basename(thunar_same), 20, 440, 420, 200, env)
        start("dbus-run-session", "--", "thunar", thunar_other)
        place(os.path.basename(thunar_other), 20, 680, 420, 200, env)
        for label, point, folder, action in [("Thunar, same filesystem", (230, 600), thunar_same, "move"),
                                             ("Thunar, another filesystem", (230, 840), thunar_other, "copy")]:
            for n in range(1, a.drags + 1):
                logged = len(outcomes())
                drag(strip, point, env)
                files = wait_for(lambda: glob.glob(f"{folder}/*.mid") or None, 8) or []
                counts = [notes_in(f) for f in files]
                said = wait_for(lambda: outcomes()[logged:], 5)
                ok = counts == [expected_notes] and said == [f"dropped ({action})"]
                verdict(f"{label}, drag {n}", ok, "" if ok else f"files {files}, notes {counts}, log {said}")
                for f in files:
                    os.remove(f)
                time.sleep(1.0)

        # A target that finishes with success 0 refused the file: it is removed.
        start("/usr/bin/python3", f"{HERE}/drop_target.py", log, "refuser", "450", "20", "--refuse")
        place("refuser", 450, 20, 300, 260, env)
        for n in range(1, a.drags + 1):
            logged, before = len(outcomes()), dragged_files()
            drag(strip, (600, 150), env)
            said = wait_for(lambda: outcomes()[logged:], 5)
            left = dragged_files() - before
            ok = said == ["refused"] and not left and any(e.get("event") == "refused" for e in entries())
            verdict(f"a target that refuses the drop, drag {n}", ok, "" if ok else f"log {said}, files left {left}")
            time.sleep(1.0)

        # Escape during the drag cancels it: nothing reaches the target.
        for n in range(1, a.drags + 1):
            logged, before, read_before = len(outcomes()), dragged_files(), len(reads())
            drag(strip, (960, 150), env, escape=True)
            said = wait_for(lambda: outcomes()[logged:], 5)
            time.sleep(1.5)  # the GTK window would read a second after a drop
            ok = said == ["cancelled"] and not (dragged_files() - before) and len(reads()) == read_before
            verdict(f"Escape during the drag, drag {n}", ok, "" if ok else f"log {said}, reads {reads()[read_before:]}")
            time.sleep(0.5)

        # The drag folder never holds more than 16 takes, however many went before.
        drags_folder = f"{work}/cache/orvanthe/drags"
        for k in range(20):
            with open(f"{drags_folder}/Orvanthe_DragAndDropMidi_20250101_000000_{k}.mid", "wb") as f:
                f.write(b"MThd")
        logged = len(outcomes())
        drag(strip, (960, 150), env)
        wait_for(lambda: outcomes()[logged:], 5)
        held = len(dragged_files())
        verdict("the drag folder after many drags", held <= 16, f"{held} files")
    except (RuntimeError, OSError) as e:
        verdict("setting up the desktop", False, str(e))
    finally:
        if tally.failed:  # how the plug-in saw each drag end
            for folder, _, names in os.walk(work):
                if "Logs.txt" in names:
                    with open(f"{folder}/Logs.txt", errors="replace") as f:
                        print("".join(line for line in f if "Drag & Drop Midi finished" in line), end="")
        stop_all(processes)
        if "ORVANTHE_KEEP_WORK" not in os.environ:
            shutil.rmtree(work, ignore_errors=True)
            shutil.rmtree(other_fs, ignore_errors=True)
            shutil.rmtree(thunar_other, ignore_errors=True)
    return tally.close()


if __name__ == "__main__":
    sys.exit(main())
