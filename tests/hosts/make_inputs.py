#!/usr/bin/python3
"""Writes the MIDI files that the host checks roll through the plug-in.

Each file counts as many ticks per quarter note as there are samples in a
quarter note at 48 kHz, so a tick is a sample and positions compare exactly.
Usage: make_inputs.py OUTDIR; prints one 'name type numerator/denominator' line a file."""
import sys
import mido

RATE = 48000


def write(path, bpm, num, den, notes, name, controls=()):
    tpq = round(RATE * 60 / bpm)
    mf = mido.MidiFile(type=0, ticks_per_beat=tpq)
    track = mido.MidiTrack()
    mf.tracks.append(track)
    track.append(mido.MetaMessage('track_name', name=name, time=0))
    track.append(mido.MetaMessage('set_tempo', tempo=round(60_000_000 / bpm), time=0))
    track.append(mido.MetaMessage('time_signature', numerator=num, denominator=den, time=0))
    events = []
    for start, length, note, velocity in notes:
        on, off = round(start * tpq), round((start + length) * tpq)
        events.append((on, 1, mido.Message('note_on', note=note, velocity=velocity)))
        events.append((off, 0, mido.Message('note_off', note=note, velocity=0)))
    for beat, message in controls:
        events.append((round(beat * tpq), 0, message))
    events.sort(key=lambda e: (e[0], e[1]))
    now = 0
    for tick, _, message in events:
        message.time, now = tick - now, tick
        track.append(message)
    track.append(mido.MetaMessage('end_of_track', time=0))
    mf.save(path)


def drums(bars, beats_per_bar, step):
    """Kick on the bar, snare on the other beats, hats on every step (quarter notes)."""
    notes, length = [], bars * beats_per_bar
    position, k = 0.0, 0
    while position < length - 1e-9:
        in_bar = position % beats_per_bar
        velocity = 70 + (k * 13) % 40
        notes.append((position, step / 2, 42, velocity))
        if in_bar == 0:
            notes.append((position, step / 2, 36, 100))
        elif abs(in_bar - round(in_bar)) < 1e-9 and round(in_bar) % 2 == 1:
            notes.append((position, step / 2, 38, 96))
        position += step
        k += 1
    return notes


def main():
    out = sys.argv[1]
    files = [
        ('drums44', 'drums', 120, 4, 4, drums(4, 4, 0.5)),
        ('drums34', 'drums', 90, 3, 4, drums(4, 3, 0.5)),
        ('drums68', 'drums', 100, 6, 8, drums(4, 3, 0.5)),
        ('bass', 'bass', 120, 4, 4,
         [(b * 1.0, 0.9, n, 90) for b, n in enumerate([36, 36, 43, 41, 36, 48, 46, 43] * 2)]),
        ('pad', 'pad', 120, 4, 4,
         [(0.0, 7.5, n, 80) for n in (60, 64, 67)] + [(8.0, 7.5, n, 75) for n in (57, 60, 64)]),
    ]
    # A player's hands on a bass line: mod wheel, sustain pedal and pitch bend,
    # which a VST3 host delivers only through the plug-in's controller
    # parameters. (Ardour 7.3 does not hand channel pressure to a VST3.)
    hands = [(b * 0.25, mido.Message('control_change', control=1, value=(b * 9) % 128)) for b in range(32)]
    hands += [(b * 2.0, mido.Message('control_change', control=64, value=127 if b % 2 == 0 else 0)) for b in range(4)]
    hands += [(0.5 + b * 0.5, mido.Message('pitchwheel', pitch=(b * 1500) % 16000 - 8000)) for b in range(12)]
    files.append(('bass-hands', 'bass', 120, 4, 4,
                  [(b * 1.0, 0.9, n, 90) for b, n in enumerate([36, 43, 41, 36, 48, 46, 43, 36])], hands))
    for name, kind, bpm, num, den, notes, *controls in files:
        write(f"{out}/{name}.mid", bpm, num, den, notes, name, *controls)
        print(name, kind, f"{num}/{den}")


main()
