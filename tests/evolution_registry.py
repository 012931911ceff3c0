#!/usr/bin/python3
"""Stands in for Evolution's source registry on a private session bus: it owns the bus name,
lists each FOLDER/*.source as a managed object with its UID and Data, and, as the registry does,
writes the text given to Writable.Write into the file itself. Each write is also appended to
FOLDER/../escritas.log. Prints "ready" once its name is on the bus.

usage: evolution_registry.py FOLDER"""
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

SERVICE = "org.gnome.evolution.dataserver.Sources5"
MANAGER = "/org/gnome/evolution/dataserver/SourceManager"
SOURCE = "org.gnome.evolution.dataserver.Source"
folder = sys.argv[1]


def uids():
    return sorted(f[:-len(".source")] for f in os.listdir(folder) if f.endswith(".source"))


def path_of(i):
    return f"{MANAGER}/Source_{i}"


class Source(dbus.service.Object):
    def __init__(self, bus, path, uid):
        super().__init__(bus, path)
        self.uid = uid

    @dbus.service.method(SOURCE + ".Writable", in_signature="s", out_signature="")
    def Write(self, data):
        with open(os.path.join(folder, self.uid + ".source"), "w") as f:
            f.write(data)
        with open(os.path.join(folder, "..", "escritas.log"), "a") as log:
            log.write(self.uid + "\n")


class Manager(dbus.service.Object):
    @dbus.service.method("org.freedesktop.DBus.ObjectManager", out_signature="a{oa{sa{sv}}}")
    def GetManagedObjects(self):
        objects = {}
        for i, uid in enumerate(uids()):
            with open(os.path.join(folder, uid + ".source")) as f:
                data = f.read()
            objects[dbus.ObjectPath(path_of(i))] = {
                SOURCE: {"UID": dbus.String(uid, variant_level=1), "Data": dbus.String(data, variant_level=1)},
                SOURCE + ".Writable": {},
            }
        return objects


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
name = dbus.service.BusName(SERVICE, bus)
manager = Manager(bus, MANAGER)
sources = [Source(bus, path_of(i), uid) for i, uid in enumerate(uids())]
print("ready", flush=True)
GLib.MainLoop().run()
