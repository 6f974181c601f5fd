#!/usr/bin/python3
"""A GTK3 window that takes a dropped file as many desktop programs do: it
finishes the drop at once and reads the file one second later. Each drop adds
a JSON line to LOG: the path and, read then, whether it exists and how many
notes python3-mido finds in it. With --refuse it finishes every drop as
failed (success 0), as a program does that cannot use the file, and logs it.

Usage: drop_target.py LOG TITLE X Y [--refuse]"""
import json
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

import mido  # noqa: E402

LOG, TITLE, X, Y = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
REFUSE = "--refuse" in sys.argv[5:]


def log(**entry):
    with open(LOG, "a") as f:
        f.write(json.dumps(entry) + "\n")


def read_later(path):
    try:
        midi = mido.MidiFile(path)
        notes = sum(1 for track in midi.tracks for m in track if m.type == "note_on" and m.velocity > 0)
        log(event="read", path=path, exists=True, notes=notes)
    except FileNotFoundError:
        log(event="read", path=path, exists=False)
    except Exception as e:  # a partial or broken file
        log(event="read", path=path, exists=True, error=repr(e))
    return False


def on_motion(widget, context, x, y, time):
    Gdk.drag_status(context, Gdk.DragAction.COPY, time)
    return True


def on_drop(widget, context, x, y, time):
    widget.drag_get_data(context, Gdk.Atom.intern("text/uri-list", False), time)
    return True


def on_received(widget, context, x, y, data, info, time):
    uris = data.get_uris()
    if REFUSE:
        Gtk.drag_finish(context, False, False, time)
        log(event="refused", path=GLib.filename_from_uri(uris[0])[0] if uris else None)
        return
    Gtk.drag_finish(context, bool(uris), False, time)
    if uris:
        GLib.timeout_add(1000, read_later, GLib.filename_from_uri(uris[0])[0])
    else:
        log(event="read", path=None, exists=False)


window = Gtk.Window(title=TITLE)
window.set_default_size(360, 260)
window.move(X, Y)
box = Gtk.EventBox()
box.add(Gtk.Label(label="DROP HERE"))
window.add(box)
box.drag_dest_set(0, None, 0)
box.connect("drag-motion", on_motion)
box.connect("drag-drop", on_drop)
box.connect("drag-data-received", on_received)
window.connect("destroy", Gtk.main_quit)
window.show_all()
log(event="ready")
Gtk.main()
