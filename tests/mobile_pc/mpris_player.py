# A small MPRIS media player for tests: it owns org.mpris.MediaPlayer2.<name>
# on the session bus and keeps the state the arguments give it. Play/pause
# toggles; Next and Previous only count. It prints "ready" once it is on the bus.
import argparse
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

ROOT = "org.mpris.MediaPlayer2"
PLAYER = "org.mpris.MediaPlayer2.Player"
PROPS = "org.freedesktop.DBus.Properties"

parser = argparse.ArgumentParser()
parser.add_argument("name")
parser.add_argument("--status", default="Playing")
parser.add_argument("--title")
parser.add_argument("--artist")
parser.add_argument("--no-next", action="store_true")
args = parser.parse_args()


class Player(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/mpris/MediaPlayer2")
        self.status = args.status

    def player_props(self):
        metadata = {"mpris:trackid": dbus.ObjectPath("/track/1")}
        if args.title is not None:
            metadata["xesam:title"] = dbus.String(args.title)
        if args.artist is not None:
            metadata["xesam:artist"] = dbus.Array([args.artist], signature="s")
        return {
            "PlaybackStatus": dbus.String(self.status),
            "Metadata": dbus.Dictionary(metadata, signature="sv"),
            "CanControl": dbus.Boolean(True),
            "CanGoNext": dbus.Boolean(not args.no_next),
            "CanGoPrevious": dbus.Boolean(True),
            "CanPause": dbus.Boolean(True),
            "CanPlay": dbus.Boolean(True),
        }

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if interface == PLAYER:
            return self.player_props()
        return {"Identity": dbus.String(args.name)}

    @dbus.service.method(PLAYER)
    def PlayPause(self):
        self.status = "Paused" if self.status == "Playing" else "Playing"

    @dbus.service.method(PLAYER)
    def Next(self):
        pass

    @dbus.service.method(PLAYER)
    def Previous(self):
        pass


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
player = Player(bus)
name = dbus.service.BusName(ROOT + "." + args.name, bus)
print("ready", flush=True)
GLib.MainLoop().run()
