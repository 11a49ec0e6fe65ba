#!/usr/bin/python3
"""A screen saver on the session bus for tests: org.freedesktop.ScreenSaver with GetActive and
the ActiveChanged signal, plus SetActive(b) for the test to lock and unlock the "screen".

screensaver-service.py <active: true|false> <ready-file>: owns the name, writes the ready file,
serves until killed."""
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.ScreenSaver"
PATH = "/org/freedesktop/ScreenSaver"
XML = """
<node>
  <interface name="org.freedesktop.ScreenSaver">
    <method name="GetActive"><arg type="b" direction="out"/></method>
    <method name="SetActive"><arg type="b" direction="in"/><arg type="b" direction="out"/></method>
    <signal name="ActiveChanged"><arg type="b"/></signal>
  </interface>
</node>
"""

active = sys.argv[1] == "true"
ready_file = sys.argv[2]


def on_call(connection, sender, path, interface, method, parameters, invocation):
    global active
    if method == "SetActive":
        active = parameters.unpack()[0]
        connection.emit_signal(None, PATH, NAME, "ActiveChanged", GLib.Variant("(b)", (active,)))
        invocation.return_value(GLib.Variant("(b)", (True,)))
    else:
        invocation.return_value(GLib.Variant("(b)", (active,)))


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    connection.register_object(PATH, info, on_call, None, None)


def on_name(connection, name):
    with open(ready_file, "w") as ready:
        ready.write("ready\n")


Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus, on_name, None)
GLib.MainLoop().run()
