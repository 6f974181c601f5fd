#!/usr/bin/python3
"""Rolls MIDI files through the built LV2 plug-in in jalv, a host that tells a
plug-in the position only when the transport changes, and compares what leaves
it with what orvanthe-render sends live for the same file and block size.

Usage: check_jalv.py RENDER LV2_BUNDLE [--period 512]

A JACK server on the dummy driver runs the graph: a feeder client (also the
transport's BBT timebase master) -> jalv -> a capture client. Ends with
'N passed, M failed'."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

import jack

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 48000
URI = "urn:orvanthe:orvanthe"
sys.path.insert(0, HERE)
from check_ardour import read_events, render_end, render_live, report  # noqa: E402


class Transport:
    """Feeds the file's events at their frames, plays timebase master, captures jalv's output."""

    def __init__(self, server, events, bpm, num, den):
        self.events, self.next = events, 0
        self.bpm, self.num, self.den = bpm, num, den
        self.captured = []
        self.feeder = jack.Client("orvanthe-feed", servername=server)
        self.capture = jack.Client("orvanthe-capture", servername=server)
        self.out = self.feeder.midi_outports.register("out")
        self.inp = self.capture.midi_inports.register("in")
        self.feeder.set_process_callback(self.feed)
        self.capture.set_process_callback(self.record)
        self.feeder.set_timebase_callback(self.timebase)

    def feed(self, frames):
        self.out.clear_buffer()
        state, pos = self.feeder.transport_query()
        if state != jack.ROLLING:
            return
        start = pos["frame"]
        while self.next < len(self.events) and self.events[self.next][0] < start + frames:
            sample, data = self.events[self.next]
            self.out.write_midi_event(max(0, sample - start), bytes(data))
            self.next += 1

    def record(self, frames):
        state, pos = self.capture.transport_query()
        if state != jack.ROLLING:
            return
        for offset, data in self.inp.incoming_midi_events():
            self.captured.append((pos["frame"] + offset, tuple(bytes(data))))

    def timebase(self, state, blocksize, pos, new_pos):
        quarters = pos.frame / RATE * self.bpm / 60.0
        beats = quarters * self.den / 4.0  # in the beat unit
        bar, in_bar = divmod(beats, self.num)
        pos.valid = jack._lib.JackPositionBBT
        pos.bar = int(bar) + 1
        pos.beat = int(in_bar) + 1
        pos.ticks_per_beat = 1920.0
        pos.tick = int((in_bar - int(in_bar)) * 1920.0)
        pos.bar_start_tick = 0.0
        pos.beats_per_bar = float(self.num)
        pos.beat_type = float(self.den)
        pos.beats_per_minute = float(self.bpm)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("render"), p.add_argument("lv2_bundle")
    p.add_argument("--period", type=int, default=512)
    a = p.parse_args()
    work = tempfile.mkdtemp(prefix="orvanthe-jalv.")
    os.environ["HOME"] = f"{work}/home"
    os.makedirs(os.environ["HOME"])
    server = f"orvanthe-jalv-{os.getpid()}"
    env = dict(os.environ, JACK_DEFAULT_SERVER=server, LV2_PATH=os.path.dirname(os.path.abspath(a.lv2_bundle)))
    jackd = subprocess.Popen(["jackd", "--no-realtime", "--sync", "-n", server, "-d", "dummy", "-r", str(RATE), "-p", str(a.period)],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    passed = failed = 0
    try:
        listing = subprocess.run(["/usr/bin/python3", f"{HERE}/make_inputs.py", work], check=True,
                                 capture_output=True, text=True).stdout.splitlines()
        # x/8 meters are left out: JACK's BBT counts tempo in the beat unit, the plug-in in quarter notes.
        inputs = [line.split() for line in listing if line.split()[1] == "drums" and line.split()[2].endswith("/4")]
        for _ in range(100):
            try:
                jack.Client("orvanthe-probe", servername=server, no_start_server=True).close()
                break
            except jack.JackError:
                time.sleep(0.1)
        for name, kind, signature in inputs:
            label = f"jalv {name} at {a.period} frames"
            path = f"{work}/{name}.mid"
            events, mf = read_events(path)
            num, den = (int(x) for x in signature.split("/"))
            bpm = 60 * RATE / mf.ticks_per_beat
            expected, error = render_live(a.render, path, work, kind, a.period)
            if error:
                print(f"FAIL {label}: {error}")
                failed += 1
                continue

            transport = Transport(server, sorted(events), bpm, num, den)
            jalv = subprocess.Popen(["jalv", "-n", "orvanthe-jalv", URI], stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, text=True)
            try:
                with transport.feeder, transport.capture:
                    transport.feeder.transport_stop()
                    transport.feeder.transport_locate(0)
                    plugin_in = plugin_out = None
                    for _ in range(200):
                        ins = transport.feeder.get_ports("orvanthe-jalv:", is_midi=True, is_input=True)
                        outs = transport.feeder.get_ports("orvanthe-jalv:", is_midi=True, is_output=True)
                        if ins and outs:
                            plugin_in, plugin_out = ins[0], outs[0]
                            break
                        time.sleep(0.05)
                    if plugin_in is None:
                        raise RuntimeError("jalv did not show its MIDI ports")
                    transport.feeder.connect(transport.out, plugin_in)
                    transport.capture.connect(plugin_out, transport.inp)
                    time.sleep(0.3)
                    transport.feeder.transport_start()
                    end = max(s for s, _ in events) + a.period * 4
                    deadline = time.time() + 60 + 2 * end / RATE
                    while transport.feeder.transport_frame < end and time.time() < deadline:
                        time.sleep(0.02)
                    transport.feeder.transport_stop()
                    time.sleep(0.2)
                    start_ok = transport.feeder.transport_frame >= end
            except (jack.JackError, RuntimeError) as e:
                print(f"FAIL {label}: {e}")
                failed += 1
                continue
            finally:
                try:
                    jalv.communicate("quit\n", timeout=10)
                except subprocess.TimeoutExpired:
                    jalv.kill()
            if not start_ok:
                print(f"FAIL {label}: the transport did not reach the end")
                failed += 1
                continue
            if report(label, expected, transport.captured, render_end(events, a.period)):
                passed += 1
            else:
                failed += 1
    finally:
        jackd.terminate()
        jackd.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 and passed > 0 else 1


sys.exit(main())
