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
URI = "urn:orvanthe:orvanthe"
sys.path.insert(0, HERE)
from check_ardour import read_events, render_end, render_live, report  # noqa: E402
from jack_transport import RATE, Transport, start_jackd, wait_for_jackd, wait_for_ports  # noqa: E402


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
    jackd = start_jackd(server, a.period, env)
    passed = failed = 0
    try:
        listing = subprocess.run(["/usr/bin/python3", f"{HERE}/make_inputs.py", work], check=True,
                                 capture_output=True, text=True).stdout.splitlines()
        # x/8 meters are left out: JACK's BBT counts tempo in the beat unit, the plug-in in quarter notes.
        inputs = [line.split() for line in listing if line.split()[1] == "drums" and line.split()[2].endswith("/4")]
        wait_for_jackd(server)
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
                    plugin_in, plugin_out = wait_for_ports(transport.feeder, "orvanthe-jalv:")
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
