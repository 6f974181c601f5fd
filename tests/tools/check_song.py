#!/usr/bin/env python3
"""Song mode and batch mode of orvanthe-render on the MIDI corpus.

For every corpus file, with the drum channel (or the busiest channel) as a
Drums part and another channel as a Bass part:
- format, division and track count are kept;
- every event outside the parts is identical, in content, tick and order;
- the tempo map (tempo, time and key signatures) is identical;
- each part keeps its note count, on its own channel and track, and every
  key alternates note-on, note-off (no stuck note, no note-off first);
- the same --seed gives the same bytes;
- python3-mido and MIDI-Perl both read the output.
Then a drum part alone equals the take render of that channel alone (note
times and velocities), and a batch gives the same bytes in any order, one
by one, and past a bad file.

Usage: check_song.py ORVANTHE_RENDER CORPUS_DIR...
"""
import glob
import os
import re
import subprocess
import sys
import tempfile

import mido

render, corpus_dirs = sys.argv[1], sys.argv[2:]
failures = 0


def check(condition, what):
    global failures
    if not condition:
        print("FAIL " + what)
        failures += 1
    return condition


def run(args, env):
    return subprocess.run([render, *args], capture_output=True, text=True, env=env, timeout=900)


def absolute(track):
    tick, events = 0, []
    for message in track:
        tick += message.time
        events.append((tick, message))
    return events


def is_part_note(message, channels):
    return message.type in ("note_on", "note_off") and message.channel in channels


def in_parts(message):
    return not message.is_meta and hasattr(message, "channel")


def key_of(message):
    return message.bytes() if not message.is_meta else str(message.copy(time=0))


def outside(track, channels):
    """Events of no part: everything but the parts' channel messages."""
    return [(t, key_of(m)) for t, m in absolute(track)
            if not (in_parts(m) and m.channel in channels) and m.type != "end_of_track"]


def part_others(track, channels):
    """A part's own events besides notes and the expression the humanizer adds."""
    return [(t, key_of(m)) for t, m in absolute(track)
            if in_parts(m) and m.channel in channels and not is_part_note(m, channels)
            and not (m.type == "control_change" and m.control == 11)]


def note_channels(midi):
    counts = {}
    for track in midi.tracks:
        for m in track:
            if m.type == "note_on" and m.velocity > 0:
                counts[m.channel] = counts.get(m.channel, 0) + 1
    return counts


def tempo_map(midi):
    return sorted((t, key_of(m)) for track in midi.tracks for t, m in absolute(track)
                  if m.type in ("set_tempo", "time_signature", "key_signature"))


def keys_alternate(midi, channels):
    for index, track in enumerate(midi.tracks):
        sounding = {}
        for _, m in absolute(track):
            if not is_part_note(m, channels):
                continue
            key = (m.channel, m.note)
            on = m.type == "note_on" and m.velocity > 0
            if on == sounding.get(key, False):
                return "track %d ch%d note %d: %s twice" % (index + 1, m.channel + 1, m.note,
                                                            "note-on" if on else "note-off")
            sounding[key] = on
        stuck = [k for k, v in sounding.items() if v]
        if stuck:
            return "track %d: stuck notes %s" % (index + 1, stuck[:3])
    return None


def perl_reads(path):
    script = ('use MIDI; my $o = MIDI::Opus->new({from_file => $ARGV[0]}); '
              'print scalar($o->tracks), " ", $o->ticks, "\\n";')
    result = subprocess.run(["perl", "-e", script, path], capture_output=True, text=True)
    return result.returncode == 0, result.stdout.strip()


with tempfile.TemporaryDirectory() as work:
    env = dict(os.environ, HOME=work)
    files = sorted(f for d in corpus_dirs for f in glob.glob(os.path.join(d, "*.mid")))
    check(len(files) >= 10, "the corpus has files (%d)" % len(files))
    songs = 0
    drum_song = None
    for path in files:
        name = os.path.basename(path)
        original = mido.MidiFile(path)
        counts = note_channels(original)
        if len(counts) < 1:
            continue
        drums = 9 if 9 in counts else max(counts, key=counts.get)
        others = sorted((c for c in counts if c != drums), key=lambda c: -counts[c])
        parts = ["--part", "ch%d=drums" % (drums + 1)]
        channels = {drums}
        if others:
            parts += ["--part", "ch%d=bass" % (others[0] + 1)]
            channels.add(others[0])
        out = os.path.join(work, "song.mid")
        args = [path, out, *parts, "--seed", "3", "--block-size", "4096"]
        result = run(args, env)
        if not check(result.returncode == 0, "%s: render failed: %s" % (name, result.stderr[-300:])):
            continue
        songs += 1
        if drums == 9 and len(original.tracks) > 2 and drum_song is None:
            drum_song = path
        song = mido.MidiFile(out)
        check((song.type, song.ticks_per_beat, len(song.tracks)) ==
              (original.type, original.ticks_per_beat, len(original.tracks)),
              "%s: format, division or tracks changed" % name)
        for index, (a, b) in enumerate(zip(original.tracks, song.tracks)):
            check(outside(a, channels) == outside(b, channels),
                  "%s track %d: events outside the parts differ" % (name, index + 1))
            check(part_others(a, channels) == part_others(b, channels),
                  "%s track %d: the parts' own controllers or programs differ" % (name, index + 1))
        check(tempo_map(original) == tempo_map(song), "%s: tempo map differs" % name)
        song_counts = note_channels(song)
        for c in channels:
            check(song_counts.get(c) == counts[c],
                  "%s ch%d: %s notes in, %s out" % (name, c + 1, counts[c], song_counts.get(c)))
        problem = keys_alternate(song, channels)
        check(problem is None, "%s: %s" % (name, problem))
        with open(out, "rb") as f:
            first = f.read()
        again = run(args, env)
        with open(out, "rb") as f:
            check(again.returncode == 0 and f.read() == first, "%s: --seed 3 twice, different bytes" % name)
        ok, text = perl_reads(out)
        check(ok and text == "%d %d" % (len(original.tracks), original.ticks_per_beat),
              "%s: MIDI-Perl read %r" % (name, text))
    print("%d songs rendered and checked" % songs)

    # A drum part alone equals the take of that channel rendered alone.
    if check(drum_song is not None, "a corpus song with drums on channel 10"):
        original = mido.MidiFile(drum_song)
        alone = mido.MidiFile(ticks_per_beat=original.ticks_per_beat)
        track = mido.MidiTrack()
        events = sorted(((t, i, m) for i, tr in enumerate(original.tracks) for t, m in absolute(tr)
                         if m.type in ("set_tempo", "time_signature")
                         or (hasattr(m, "channel") and m.channel == 9)), key=lambda e: (e[0], e[1]))
        last = 0
        for t, _, m in events:
            track.append(m.copy(time=t - last))
            last = t
        alone.tracks.append(track)
        alone_path = os.path.join(work, "drums-alone.mid")
        alone.save(alone_path)
        song_path = os.path.join(work, "drum-song.mid")
        result = run([drum_song, song_path, "--part", "ch10=drums", "--seed", "11"], env)
        seed = re.search(r"part ch10 \(drums\): seed (\d+)", result.stdout)
        if check(result.returncode == 0 and seed, "drum song render: " + result.stdout[-200:]):
            take_path = os.path.join(work, "take.mid")
            take = run([alone_path, take_path, "--type", "drums", "--seed", seed.group(1)], env)
            check(take.returncode == 0, "take render of the drums alone")
            tpq = original.ticks_per_beat
            song_notes = sorted((t / tpq, m.note, m.velocity)
                                for tr in mido.MidiFile(song_path).tracks for t, m in absolute(tr)
                                if m.type == "note_on" and m.velocity > 0 and m.channel == 9)
            take_notes = sorted((t / 960.0, m.note, m.velocity)
                                for tr in mido.MidiFile(take_path).tracks for t, m in absolute(tr)
                                if m.type == "note_on" and m.velocity > 0)
            same = len(song_notes) == len(take_notes) and len(song_notes) > 0
            if same:
                origin = song_notes[0][0] - take_notes[0][0]
                for (s, sn, sv), (k, kn, kv) in zip(song_notes, take_notes):
                    if abs(s - (k + origin)) > 1.0 / tpq + 1.0 / 960 or sn != kn or sv != kv:
                        same = False
                        break
            check(same, "the drum part and the take of the drums alone differ")
            print("drum part of %s: %d notes, as in the take of the channel alone"
                  % (os.path.basename(drum_song), len(song_notes)))

    # Batch: forward, reversed, one by one; a bad file is reported, the rest done.
    batch = files[:6]
    bad = os.path.join(work, "bad.mid")
    with open(bad, "wb") as f:
        f.write(b"MThd\x00\x00\x00\x06\x00\x01\x00\x01\x00\x60MTrk\xff\xff")
    options = ["--type", "drums", "--seed", "5", "--block-size", "2048"]
    outputs = {}
    for label, inputs, jobs in (("forward", batch + [bad], "2"), ("reversed", list(reversed(batch)), "2")):
        folder = os.path.join(work, label)
        result = run(["--out-dir", folder, "--jobs", jobs, *inputs, *options], env)
        if label == "forward":
            check(result.returncode == 1, "a batch with a bad file exits 1 (got %d)" % result.returncode)
            check(re.search(r"bad\.mid\s+FAILED", result.stdout) is not None,
                  "the table names the bad file:\n" + result.stdout)
            check("%d of %d files rendered, 1 failed" % (len(batch), len(batch) + 1) in result.stdout,
                  "the table's total line")
        else:
            check(result.returncode == 0, "reversed batch exits 0: " + result.stderr[-300:])
        outputs[label] = {os.path.basename(p): open(os.path.join(folder, os.path.basename(p)), "rb").read()
                          for p in batch if os.path.exists(os.path.join(folder, os.path.basename(p)))}
    single = {}
    for p in batch:
        target = os.path.join(work, "single-" + os.path.basename(p))
        run([p, target, *options], env)
        single[os.path.basename(p)] = open(target, "rb").read() if os.path.exists(target) else None
    check(len(outputs["forward"]) == len(batch), "every good file of the batch was written")
    check(outputs["forward"] == outputs["reversed"] == single,
          "batch, reversed batch and single renders give the same bytes")
    print("batch of %d files: the same bytes forward, reversed and one by one" % len(batch))

print("%d passed, %d failed" % (1 if failures == 0 else 0, 1 if failures else 0))
sys.exit(1 if failures else 0)
