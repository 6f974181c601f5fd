#!/usr/bin/python3
"""Writes the fuzzers' seed inputs into DIR/midi and DIR/state: small MIDI
files of the kinds musicians drag through Orvanthe (drums on channel 10, a
bass line, pad chords with pedal, tempo and meter changes, sysex, a song of
several tracks) and the state blocks the plug-in saves.

Usage: fuzz-seeds.py DIR"""
import os
import struct
import sys

import mido


def track(events):
    """events: (tick, message); returns a track with delta times."""
    out, last = mido.MidiTrack(), 0
    for tick, message in sorted(events, key=lambda e: e[0]):
        out.append(message.copy(time=tick - last))
        last = tick
    return out


def notes(channel, keys, start, length, velocity=100):
    return [(start, mido.Message("note_on", channel=channel, note=k, velocity=velocity)) for k in keys] + \
           [(start + length, mido.Message("note_off", channel=channel, note=k)) for k in keys]


def midi_seeds():
    tempo = [(0, mido.MetaMessage("set_tempo", tempo=500000)), (0, mido.MetaMessage("time_signature", numerator=4, denominator=4))]
    drums = tempo + [e for step in range(16) for e in notes(9, [42] + ([36] if step % 4 == 0 else [38] if step % 4 == 2 else []), step * 240, 60)]
    bass = tempo + [e for beat in range(8) for e in notes(1, [40 + beat % 5], beat * 480, 360)]
    pad = tempo + [(0, mido.Message("program_change", channel=1, program=48)), (0, mido.Message("control_change", channel=1, control=7, value=100))]
    for bar in range(2):
        pad += notes(1, [48, 52, 55, 59], bar * 1920, 1800, 90)
        pad += [(bar * 1920, mido.Message("control_change", channel=1, control=64, value=127)),
                (bar * 1920 + 1700, mido.Message("control_change", channel=1, control=64, value=0))]
    changes = [(0, mido.MetaMessage("set_tempo", tempo=500000)), (1920, mido.MetaMessage("set_tempo", tempo=666667)),
               (0, mido.MetaMessage("time_signature", numerator=4, denominator=4)),
               (3840, mido.MetaMessage("time_signature", numerator=3, denominator=4)),
               (480, mido.Message("sysex", data=[0x7D, 1, 2, 3, 4, 5, 6, 7, 8])),
               (960, mido.Message("pitchwheel", channel=0, pitch=2000))]
    changes += [e for beat in range(12) for e in notes(0, [60 + beat % 7], beat * 480, 240)]
    seeds = {"drums": [track(drums)], "bass": [track(bass)], "pad": [track(pad)], "changes": [track(changes)],
             "song": [track(tempo), track(drums[2:]), track(bass[2:]), track(pad[2:])]}
    for name, tracks in seeds.items():
        midi = mido.MidiFile(type=1 if len(tracks) > 1 else 0, ticks_per_beat=480)
        midi.tracks.extend(tracks)
        yield name + ".mid", midi


def take_file(events):
    """A take's file as the plug-in keeps it: format 0, 960 ticks, "Melody"."""
    midi = mido.MidiFile(type=0, ticks_per_beat=960)
    midi.tracks.append(track([(0, mido.MetaMessage("track_name", name="Melody"))] + events))
    path = "/tmp/orvanthe-take-seed.mid"
    midi.save(path)
    with open(path, "rb") as f:
        data = f.read()
    os.remove(path)
    return data


def state_seeds():
    values = [("default", 1.8, 0.9, 0.0, 1), ("bass", 2.5, 1.0, 0.5, 2), ("pad", 5.0, 5.0, 5.0, 3)]
    blocks = {}
    for name, intensity, timing, randomness, kind in values:
        xml = ('<?xml version="1.0" encoding="UTF-8"?>\n\n<Orvanthe>'
               f'<PARAM id="intensity" value="{intensity}"/><PARAM id="randomness" value="{randomness}"/>'
               f'<PARAM id="timing" value="{timing}"/><PARAM id="type" value="{kind}"/></Orvanthe>\n').encode() + b"\0"
        blocks[name] = b"VC2!" + struct.pack("<I", len(xml)) + xml
        yield name + ".bin", blocks[name]
    # With a learned groove among the parameters.
    steps = " ".join(f"{2 if i % 2 == 0 else 0} {(-4.5 if i % 4 else 9.25) if i % 2 == 0 else 0} "
                     f"{0.166667 if i % 4 == 2 else 0}" for i in range(16))
    xml = ('<?xml version="1.0" encoding="UTF-8"?>\n\n<Orvanthe>'
           '<PARAM id="intensity" value="1"/><PARAM id="timing" value="1"/>'
           '<GROOVE name="swung" bpm="96"><METER numerator="4" denominator="4" '
           f'steps="{steps}"/></GROOVE></Orvanthe>\n').encode() + b"\0"
    yield "groove.bin", b"VC2!" + struct.pack("<I", len(xml)) + xml
    # With a take after the parameters: "ORVT", its length, its file.
    tempo = [(0, mido.MetaMessage("set_tempo", tempo=500000)), (0, mido.MetaMessage("time_signature", numerator=4, denominator=4))]
    takes = {
        "drums": tempo + [e for step in range(8) for e in notes(9, [36 if step % 2 == 0 else 38], step * 480, 120)],
        "pad": tempo + [(0, mido.Message("control_change", channel=0, control=11, value=90)),
                        (500, mido.Message("sysex", data=[0x7D, 1, 2, 3]))] + notes(0, [60, 64, 67], 0, 3800)
               + notes(1, [60, 64, 67], 0, 3700),
    }
    for name, events in takes.items():
        data = take_file(events)
        yield "take-" + name + ".bin", blocks["default"] + b"ORVT" + struct.pack("<I", len(data)) + data


def main():
    root = sys.argv[1]
    os.makedirs(f"{root}/midi", exist_ok=True)
    os.makedirs(f"{root}/state", exist_ok=True)
    for name, midi in midi_seeds():
        midi.save(f"{root}/midi/{name}")
    for name, block in state_seeds():
        with open(f"{root}/state/{name}", "wb") as f:
            f.write(block)


main()
