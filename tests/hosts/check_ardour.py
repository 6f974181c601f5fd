#!/usr/bin/python3
"""Rolls MIDI files through the built plug-in in headless Ardour 7 and compares
what leaves the plug-in with what orvanthe-render sends live for the same file
at the same sample rate and block size.

Usage: check_ardour.py RENDER LV2_BUNDLE VST3_BUNDLE [--periods 64,128,1024] [--only NAME|exact|band|take]
       [--state-tool ORVANTHE_STATE]

For every roll: the same events, velocities and controller values exactly,
positions within a few samples (Ardour rounds its musical time to 1/1920 of a
quarter note). The exact live timing is rolled at 64 and 1,024 frames: Ardour must report
the plug-in's latency and compensate it. A Bass instance on the library's "Swing 8ths 66%" (an LV2 user preset) is rolled in both live timings at
64 and 1,024 frames: its late notes are held and land where orvanthe-render puts them. Then, in each format, a loop range played three times must leave a take of one
pass, which a saved, closed and reopened session restores. Ardour's headless start fails now and then; a failed start is
retried once, a mismatch never is. Ends with 'N passed, M failed'."""
import argparse
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import mido

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 48000
TOLERANCE = 3  # samples
LV2_URI = "urn:orvanthe:orvanthe"
TYPE_VALUES = {"drums": "0", "bass": "0.5", "pad": "1"}  # "type" as VST3 sees it, normalised
LV2_TYPE_VALUES = {"drums": "1", "bass": "2", "pad": "3"}  # the LV2's "type" control port


def read_events(path):
    """Channel events of a file whose ticks are samples: (sample, bytes)."""
    mf = mido.MidiFile(path)
    events = []
    for track in mf.tracks:
        tick = 0
        for message in track:
            tick += message.time
            if not message.is_meta and message.type != 'sysex':
                events.append((tick, tuple(message.bytes())))
    return events, mf


def roll(work, plugin_type, plugin_id, search_path, events, end_sample, file_info, period, params, lv2_ports,
         extra=()):
    """One Ardour run; returns (captured events, error, the plug-in's log and Ardour's output)."""
    # The plug-in's log (in the home folder's .config, whatever XDG_CONFIG_HOME says): this run's part.
    plugin_log_path = f"{os.environ['HOME']}/.config/Orvanthe/Logs.txt"
    log_start = os.path.getsize(plugin_log_path) if os.path.exists(plugin_log_path) else 0
    for attempt in (1, 2):
        run_dir = tempfile.mkdtemp(dir=work)
        env = dict(os.environ, XDG_CONFIG_HOME=f"{run_dir}/config", XDG_CACHE_HOME=f"{work}/cache")
        scripts = f"{run_dir}/config/ardour7/scripts"
        os.makedirs(scripts)
        for name in ("feed.lua", "capture.lua"):
            shutil.copy(f"{HERE}/ardour/{name}", scripts)
        with open(f"{run_dir}/in.ev", "w") as f:
            for sample, data in events:
                data = list(data) + [-1] * (3 - len(data))
                f.write("%d %d %d %d\n" % (sample, *data[:3]))
        bpm, num, den = file_info
        settings = [f"session {run_dir}/session", f"events {run_dir}/in.ev", f"capture {run_dir}/out.ev",
                f"bpm {bpm}", f"num {num}", f"den {den}", f"end_sample {end_sample}",
                "speed 10x Speed", f"period {period}", f"plugin_type {plugin_type}", f"plugin_id {plugin_id}"]
        settings += [f"param {p}" for p in params]
        settings += [f"lv2port {i} {s}" for i, s in lv2_ports]
        settings += list(extra)
        with open(f"{run_dir}/settings", "w") as f:
            f.write("\n".join(settings) + "\n")
        # Where Ardour looks for the plug-in: the folder that holds the bundle.
        env.update(search_path)
        timeout = 120 + 2 * end_sample / RATE
        try:
            run = subprocess.run(["ardour7-lua", f"{HERE}/ardour/roll.lua", f"{run_dir}/settings"], cwd=run_dir,
                                 env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                 timeout=timeout)
            log, ok = run.stdout + run.stderr, run.returncode == 0
        except subprocess.TimeoutExpired as e:
            log, ok = str(e.stdout or "") + " timed out", False
        ok = ok and "ROLL_OK" in log and os.path.exists(f"{run_dir}/out.ev")
        if ok:
            captured = []
            with open(f"{run_dir}/out.ev") as f:
                for line in f:
                    sample, *data = (int(x) for x in line.split())
                    captured.append((sample, tuple(b for b in data if b >= 0)))
            plugin_log = ""
            if os.path.exists(plugin_log_path):
                with open(plugin_log_path, "rb") as f:
                    # The log is cut when a run starts: then it is all this run's.
                    f.seek(log_start if os.path.getsize(plugin_log_path) >= log_start else 0)
                    plugin_log = f.read().decode(errors="replace")
            shutil.rmtree(run_dir, ignore_errors=True)
            return captured, None, (plugin_log, log)
        errors = [l for l in log.splitlines() if "ROLL_ERROR" in l] or log.splitlines()[-15:]
        # Only a failed start is retried: a roll that ran is compared, never repeated.
        started = "roll:" in log
        shutil.rmtree(run_dir, ignore_errors=True)
        if started or attempt == 2:
            return None, "Ardour run failed: " + " | ".join(errors), ("", "")
        print(f"  Ardour did not start ({' | '.join(errors)[:200]}); trying once more")
    return None, "unreachable", ("", "")


def compare(expected, captured, end):
    """Every expected event must be captured with the same bytes within TOLERANCE samples."""
    window = sorted(e for e in captured if e[0] < end)
    expected = sorted(e for e in expected if e[0] < end)
    unused = list(window)
    problems = []
    for sample, data in expected:
        match = next((c for c in unused if c[1] == data and abs(c[0] - sample) <= TOLERANCE), None)
        if match is None:
            near = [c for c in unused if abs(c[0] - sample) <= TOLERANCE and c[1][:2] == data[:2]]
            problems.append(f"{sample} {bytes(data).hex()}" + (f" (host: {bytes(near[0][1]).hex()} at {near[0][0]})" if near else " (missing)"))
        else:
            unused.remove(match)
    problems += [f"{s} {bytes(d).hex()} (extra in host)" for s, d in unused]
    return problems


def render_live(render, path, work, kind, period, extra=()):
    """What orvanthe-render sends live for the file at this block size: (events, error)."""
    live = f"{path[:-4]}-{period}-live.mid"
    run = subprocess.run([render, path, f"{work}/take.mid", "--type", kind, "--sample-rate", str(RATE),
                          "--block-size", str(period), "--live-out", live, *extra], capture_output=True, text=True)
    if run.returncode != 0:
        return None, "orvanthe-render: " + run.stderr.strip()
    return read_events(live)[0], None


def render_end(events, period):
    """Where the renderer stops: the block after the one of the last event."""
    return (max(s for s, _ in events) // period + 2) * period


def report(label, expected, captured, end):
    """Prints the verdict of one roll; True when it matches."""
    problems = compare(expected, captured, end)
    if problems:
        print(f"FAIL {label}: {len(problems)} of {len(expected)} events differ: " + "; ".join(problems[:6]))
        return False
    print(f"ok   {label}: {len(expected)} events match")
    return True


def check_take(work, fmt, plugin_id, search_path, params, lv2_ports):
    """A one-bar bass line of 8 notes as Ardour's loop range, played 3 times and stopped early in
    the fourth pass: the take holds one pass. The session is then saved, closed and opened again:
    the plug-in's restored state holds that take."""
    bar = RATE * 2  # 4/4 at 120 bpm
    events = []
    for k in range(8):
        at = 1200 + k * bar // 8
        events += [(at, (0x90, 40 + k, 90)), (at + bar // 16, (0x80, 40 + k, 0))]
    _, error, (log, ardour_log) = roll(work, fmt, plugin_id, search_path, events, bar, (120, 4, 4), 256, params,
                                       lv2_ports, [f"loop_end {bar}", "loop_passes 3", "reopen 1"])
    label = f"{fmt} take: a loop range played 3 times, then the session saved and reopened"
    if error:
        print(f"FAIL {label}: {error}")
        return False
    # Ardour shows the LV2's Type as a choice (a drop-down in its generic controls). Ardour 7.3
    # cannot for a VST3: it takes the list flag but has no scale points for VST3 parameters, and a
    # descriptor without them drops its enumeration.
    if fmt == "LV2" and not re.search(r"param: '[Tt]ype' .* a choice", ardour_log):
        print(f"FAIL {fmt} Type is not a choice in Ardour: " + " ".join(re.findall(r"param: .*", ardour_log)))
        return False
    takes = [int(n) for n in re.findall(r"# of notes: (\d+)", log)]
    restored = re.findall(r"Take restored from the state: (\d+) notes", log)
    if takes[-1:] != [8] or max(takes, default=0) != 8 or restored != ["8"]:
        print(f"FAIL {label}: takes of {takes} notes, restored {restored}")
        return False
    print(f"ok   {label}: takes of {takes} notes, the reopened session's take holds {restored[0]}")
    return True


def check_exact(a, work, fmt, plugin_id, search_path, lv2_ports, name, signature, period):
    """The exact live timing at Timing 5: Ardour reports the plug-in's latency, compensates it, and the
    capture equals what orvanthe-render sends live in the exact timing."""
    path = f"{work}/{name}.mid"
    events, mf = read_events(path)
    num, den = (int(x) for x in signature.split("/"))
    bpm = round(60 * RATE / mf.ticks_per_beat, 6)
    bar = round(num * 4 / den * mf.ticks_per_beat)
    # A bar of lead-in: Ardour runs the feed ahead of a latent plug-in, so its first cycle starts at
    # the latency, and the first bar's early notes need a place before it.
    for track in mf.tracks:
        first = next((m for m in track if not m.is_meta), None)
        if first is not None:
            first.time += bar
    path = f"{work}/{name}-leadin.mid"
    mf.save(path)
    events = read_events(path)[0]
    end_sample = max(s for s, _ in events) + bar
    label = f"{fmt} {name} at {period} frames, exact live timing"
    expected, error = render_live(a.render, path, work, "drums", period, ["--timing", "5", "--live-timing", "exact"])
    if error:
        print(f"FAIL {label}: {error}")
        return False
    # The choice as each format shows it: the LV2 port holds its index, VST3 the normalised value.
    params = ["type=1", "timing=5", "liveTiming=1"] if fmt == "LV2" else ["Type=0", "Timing=1", "Live timing=1"]
    captured, error, (_, ardour_log) = roll(work, fmt, plugin_id, search_path, events, end_sample, (bpm, num, den),
                                            period, params, lv2_ports if fmt == "LV2" else [], ["expect_latency 1"])
    if error:
        print(f"FAIL {label}: {error}")
        return False
    # The rig feeds the plug-in the route's latency ahead, as Ardour reads a track's regions, so the
    # capture is already where Ardour's compensation puts the output.
    latency = re.findall(r"plugin latency: (\d+)", ardour_log)
    if not latency or int(latency[-1]) != 700:
        print(f"FAIL {label}: Ardour reports a plug-in latency of {latency}, not 700")
        return False
    return report(f"{label} (latency {latency[-1]}, compensated by Ardour)", expected, captured, end_sample)

BAND_GROOVE = "Swing 8ths 66%"
def write_presets(a, work, exact):
    """The plug-in's state with Type Bass, Timing and Intensity 1 and the library's swing, as an LV2 preset
    bundle in a folder of its own (returned, for LV2_PATH)."""
    live = "1" if exact else "0"
    state = subprocess.run([a.state_tool, "encode", "type=2", "timing=1", "intensity=1", "randomness=0",
                            f"liveTiming={live}", f"groove={BAND_GROOVE}"], capture_output=True, text=True,
                           check=True).stdout.strip().splitlines()[-1]
    bundle = f"{work}/presets/orvanthe-band-swing.lv2"
    os.makedirs(bundle, exist_ok=True)
    prefixes = ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n@prefix state: <http://lv2plug.in/ns/ext/state#> .\n")
    with open(f"{bundle}/manifest.ttl", "w") as f:
        f.write(prefixes + f"<urn:orvanthe:test:band-swing> a pset:Preset ;\n    lv2:appliesTo <{LV2_URI}> ;\n"
                "    rdfs:seeAlso <preset.ttl> .\n")
    with open(f"{bundle}/preset.ttl", "w") as f:
        f.write(prefixes + f"<urn:orvanthe:test:band-swing> a pset:Preset ;\n    lv2:appliesTo <{LV2_URI}> ;\n"
                f'    rdfs:label "band swing" ;\n    state:state [ <{LV2_URI}:StateString> "{state}" ] .\n')
    return f"{work}/presets"


def check_band_groove(a, work, fmt, plugin_id, search_path, lv2_ports, exact, period):
    """A Bass instance on the library's "Swing 8ths 66%", loaded from a user preset, in the block timing
    (late notes held, no latency) or the exact one: the capture equals what orvanthe-render sends live."""
    bpm, tpq = 120, RATE // 2
    bar = 4 * tpq
    mf = mido.MidiFile(type=0, ticks_per_beat=tpq)
    track = mido.MidiTrack()
    mf.tracks.append(track)
    now = 0
    # A bar of lead-in for the exact timing's early notes; straight eighths, each 0.4 of a quarter note.
    for k in range(24):
        on = bar + k * tpq // 2
        for tick, kind in ((on, "note_on"), (on + tpq * 2 // 5, "note_off")):
            track.append(mido.Message(kind, note=36 + (k * 5) % 12, velocity=90 if kind == "note_on" else 0,
                                      time=tick - now))
            now = tick
    path = f"{work}/bass-eighths-{period}.mid"
    mf.save(path)
    events = read_events(path)[0]
    end_sample = max(s for s, _ in events) + bar
    timing = "exact" if exact else "in the block"
    label = f"{fmt} bass on '{BAND_GROOVE}' at {period} frames, {timing}"
    expected, error = render_live(a.render, path, work, "bass", period,
                                  ["--timing", "1", "--intensity", "1", "--groove", BAND_GROOVE,
                                   "--live-timing", "exact" if exact else "block"])
    if error:
        print(f"FAIL {label}: {error}")
        return False
    presets = write_presets(a, work, exact)
    live = "1" if exact else "0"
    params = ["type=2", "timing=1", "intensity=1", f"liveTiming={live}"]
    search_path = {"LV2_PATH": search_path["LV2_PATH"] + ":" + presets}
    extra = ["preset band swing"] + (["expect_latency 1"] if exact else [])
    captured, error, (log, ardour_log) = roll(work, fmt, plugin_id, search_path, events, end_sample,
                                              (bpm, 4, 4), period, params, lv2_ports, extra)
    if error:
        print(f"FAIL {label}: {error}")
        return False
    if f"Groove restored from the state: {BAND_GROOVE}" not in log:
        print(f"FAIL {label}: Ardour did not load the preset's groove")
        return False
    latency = re.findall(r"plugin latency: (\d+)", ardour_log)
    if exact and (not latency or int(latency[-1]) != 700):
        print(f"FAIL {label}: Ardour reports a plug-in latency of {latency}, not 700")
        return False
    if exact:
        # Where a block's expression message lands depends on where the host's blocks fall, and Ardour
        # starts a latent plug-in's first block at the latency: the notes are what the exact timing moves.
        expected = [e for e in expected if e[1][0] & 0xF0 in (0x80, 0x90)]
        captured = [e for e in captured if e[1][0] & 0xF0 in (0x80, 0x90)]
    # Where the renderer stops: its last block holds the groove's latest late note.
    lateness = math.ceil(0.25 * 60 / bpm * RATE) + (2 * 700 if exact else 0)
    rendered = ((max(s for s, _ in events) + lateness) // period + 2) * period
    return report(label, expected, captured, min(rendered, end_sample))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("render"), p.add_argument("lv2_bundle"), p.add_argument("vst3_bundle")
    p.add_argument("--state-tool", dest="state_tool", help="orvanthe-state (default: beside RENDER)")
    p.add_argument("--periods", default="64,128,1024")
    p.add_argument("--formats", default="LV2,VST3")
    p.add_argument("--only")
    a = p.parse_args()
    a.state_tool = a.state_tool or os.path.join(os.path.dirname(os.path.abspath(a.render)), "orvanthe-state")
    lv2_bundle = os.path.abspath(a.lv2_bundle)
    vst3_bundle = os.path.abspath(a.vst3_bundle.rstrip("/"))
    lv2_path = {"LV2_PATH": os.path.dirname(lv2_bundle)}
    vst3_path = {"VST3_PATH": os.path.dirname(vst3_bundle)}

    work = tempfile.mkdtemp(prefix="orvanthe-ardour.")
    os.environ["HOME"] = f"{work}/home"
    os.makedirs(os.environ["HOME"])
    try:
        listing = subprocess.run(["/usr/bin/python3", f"{HERE}/make_inputs.py", work], check=True,
                                 capture_output=True, text=True).stdout.split("\n")
        inputs = [line.split() for line in listing if line.strip()]

        # Ardour hosts a VST3 only from its scan cache.
        os.makedirs(f"{work}/cache")
        scan = subprocess.run(["/usr/lib/ardour7/ardour-vst3-scanner", "-f", vst3_bundle],
                              env=dict(os.environ, XDG_CACHE_HOME=f"{work}/cache",
                                       LD_LIBRARY_PATH="/usr/lib/ardour7"),
                              capture_output=True, text=True, timeout=120)
        caches = [f for f in os.listdir(f"{work}/cache/ardour7/vst")] if os.path.isdir(f"{work}/cache/ardour7/vst") else []
        v3i = [f for f in caches if f.endswith(".v3i")]
        if not v3i:
            print(scan.stdout, scan.stderr)
            print("FAIL the VST3 scan found no plug-in\n0 passed, 1 failed")
            return 1
        info = ET.parse(f"{work}/cache/ardour7/vst/{v3i[0]}").getroot().find("VST3Info")
        vst3_uid = info.get("uid")

        lv2info = subprocess.run(["lv2info", LV2_URI], env=dict(os.environ, **lv2_path),
                                 capture_output=True, text=True).stdout
        ports, port = [], None
        for line in lv2info.splitlines():
            if line.startswith("\tPort ") and line.rstrip().endswith(":"):
                port = int(line.split()[1].rstrip(":"))
            elif line.startswith("\t\tSymbol:") and port is not None:
                ports.append((port, line.split()[1]))

        passed = failed = 0
        for name, kind, signature in inputs:
            if a.only and a.only != name:
                continue
            path = f"{work}/{name}.mid"
            events, mf = read_events(path)
            num, den = (int(x) for x in signature.split("/"))
            bpm = round(60 * RATE / mf.ticks_per_beat, 6)
            bar = round(num * 4 / den * mf.ticks_per_beat)
            end_sample = max(s for s, _ in events) + bar
            type_value = TYPE_VALUES[kind]
            for fmt in a.formats.split(","):
                for period in (int(x) for x in a.periods.split(",")):
                    label = f"{fmt} {name} at {period} frames"
                    expected, error = render_live(a.render, path, work, kind, period)
                    if error:
                        print(f"FAIL {label}: {error}")
                        failed += 1
                        continue
                    if fmt == "LV2":
                        captured, error, _ = roll(work, "LV2", LV2_URI, lv2_path, events, end_sample, (bpm, num, den),
                                                  period, [f"type={LV2_TYPE_VALUES[kind]}"], ports)
                    else:
                        captured, error, _ = roll(work, "VST3", vst3_uid, vst3_path, events, end_sample,
                                                  (bpm, num, den), period, [f"Type={type_value}"], [])
                    if error:
                        print(f"FAIL {label}: {error}")
                        failed += 1
                        continue
                    if report(label, expected, captured, min(render_end(events, period), end_sample)):
                        passed += 1
                    else:
                        failed += 1
        if not a.only or a.only == "exact":
            for fmt in a.formats.split(","):
                for period in (64, 1024):
                    if fmt == "LV2":
                        ok = check_exact(a, work, fmt, LV2_URI, lv2_path, ports, "drums44", "4/4", period)
                    else:
                        ok = check_exact(a, work, fmt, vst3_uid, vst3_path, [], "drums44", "4/4", period)
                    passed, failed = passed + ok, failed + (not ok)
        # In the LV2 only: a VST3 user preset (.vstpreset) written the same way left headless Ardour 7.3
        # rolling until it timed out.
        if (not a.only or a.only == "band") and "LV2" in a.formats.split(","):
            for exact in (False, True):
                for period in (64, 1024):
                    ok = check_band_groove(a, work, "LV2", LV2_URI, lv2_path, ports, exact, period)
                    passed, failed = passed + ok, failed + (not ok)
        if not a.only or a.only == "take":
            for fmt in a.formats.split(","):
                if fmt == "LV2":
                    ok = check_take(work, "LV2", LV2_URI, lv2_path, ["type=2"], ports)
                else:
                    ok = check_take(work, "VST3", vst3_uid, vst3_path, [f"Type={TYPE_VALUES['bass']}"], [])
                passed, failed = passed + ok, failed + (not ok)
        print(f"{passed} passed, {failed} failed")
        return 0 if failed == 0 and passed > 0 else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
