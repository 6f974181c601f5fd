"""A JACK graph around a plug-in host, for the real-host checks: a feeder
client that plays MIDI events at their frames and is the transport's BBT
timebase master, and a capture client that keeps what the host sends on."""
import subprocess
import time

import jack
import jack_registry

RATE = 48000


def start_jackd(server, period, env):
    """jackd on the dummy driver (no sound card needed), after freeing the
    registry places of servers killed earlier."""
    jack_registry.reclaim()
    return subprocess.Popen(["jackd", "--no-realtime", "--sync", "-n", server, "-d", "dummy", "-r", str(RATE),
                             "-p", str(period)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)


def wait_for_jackd(server, seconds=10):
    for _ in range(int(seconds * 10)):
        try:
            jack.Client("orvanthe-probe", servername=server, no_start_server=True).close()
            return True
        except jack.JackError:
            time.sleep(0.1)
    return False


def wait_for_ports(client, prefix, seconds=10):
    """The MIDI input and output ports of the client named prefix, once it shows them."""
    for _ in range(int(seconds * 20)):
        ins = client.get_ports(prefix, is_midi=True, is_input=True)
        outs = client.get_ports(prefix, is_midi=True, is_output=True)
        if ins and outs:
            return ins[0], outs[0]
        time.sleep(0.05)
    raise RuntimeError(f"{prefix} did not show its MIDI ports")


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
