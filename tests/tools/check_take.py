#!/usr/bin/python3
"""Checks a rendered take against its input with an independent reader (mido).

Usage: check_take.py INPUT.mid TAKE.mid
Every note of the input is in the take (same count per pitch), no note-off
comes before its note-on, every velocity is in 1..127. Exit 1 on a failure.
"""
import collections
import sys

import mido


def note_ons(midi):
    counts = collections.Counter()
    for track in midi.tracks:
        for message in track:
            if message.type == 'note_on' and message.velocity > 0:
                counts[message.note] += 1
    return counts


def main():
    source, take = mido.MidiFile(sys.argv[1]), mido.MidiFile(sys.argv[2])
    problems = []
    if take.type != 0 or take.ticks_per_beat != 960 or len(take.tracks) != 1:
        problems.append('not a format-0 file at 960 ticks per quarter note')
    sounding = collections.Counter()
    for message in take.tracks[0]:
        if message.type == 'note_on' and message.velocity > 0:
            if not 1 <= message.velocity <= 127:
                problems.append('velocity %d out of range' % message.velocity)
            sounding[message.note] += 1
        elif message.type == 'note_off' or (message.type == 'note_on' and message.velocity == 0):
            if sounding[message.note] == 0:
                problems.append('note-off of %d before its note-on' % message.note)
            else:
                sounding[message.note] -= 1
    if any(sounding.values()):
        problems.append('notes left sounding: %s' % dict(+sounding))
    if note_ons(source) != note_ons(take):
        problems.append('notes lost or added: %d in, %d out'
                        % (sum(note_ons(source).values()), sum(note_ons(take).values())))
    for problem in problems[:5]:
        print('%s: %s' % (sys.argv[2], problem))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
