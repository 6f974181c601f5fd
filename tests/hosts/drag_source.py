#!/usr/bin/python3
"""A GTK3 window that offers a file to XDND targets, as a file manager does:
dragging its label offers the file's URI (text/uri-list), for Copy.

Usage: drag_source.py FILE TITLE X Y"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

PATH, TITLE, X, Y = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])

window = Gtk.Window(title=TITLE)
window.set_default_size(240, 120)
window.move(X, Y)
box = Gtk.EventBox()
box.add(Gtk.Label(label=GLib.path_get_basename(PATH)))
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
box.drag_source_add_uri_targets()
box.connect("drag-data-get", lambda widget, context, data, info, time: data.set_uris([GLib.filename_to_uri(PATH)]))
window.add(box)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
