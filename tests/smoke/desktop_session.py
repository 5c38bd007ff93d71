"""The test desktop itself (scripts/with-desktop): its helpers stay for the whole run, and the
scripts' questions to them wait while one is not on the bus.

    desktop_session.py TEST_APP

First, on a bus of its own with no helper on it, the tray's items and the notification
server's calls are asked for: both are none yet, not an error. Then each helper of the session
ends as by a crash (SIGKILL to the process that owns its name): the tray host, the notification
daemon and the keyring. Each must come back on the bus: tallymere_test_app, started then, gets
its tray icon registered by the new tray host, the new notification daemon records calls, and
the new keyring answers a secret stored before, unlocked. Every wait has a deadline.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import dbus

from smoke_support import (Failure, main_tray_item, notify_calls, secret_lookup, session_call,
                           start, stop, tray_items, wait_for, write_settings)

DEADLINE_S = 90.0


class Running:
    """What wait_for() watches before the program runs: nothing that can end."""

    def poll(self):
        return None


def owner_pid(bus, name):
    """(unique name, pid) of the owner of `name`; None while nobody owns it."""
    try:
        unique = str(bus.get_name_owner(name))
        daemon = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
        return unique, int(daemon.GetConnectionUnixProcessID(
            unique, dbus_interface="org.freedesktop.DBus"))
    except dbus.DBusException:
        return None


def crash(bus, name, deadline, up=lambda: True):
    """Kills the process that owns `name` and waits until another connection owns it and up()
    holds."""
    unique, pid = wait_for(f"an owner of {name}", lambda: owner_pid(bus, name), deadline,
                           Running())
    os.kill(pid, signal.SIGKILL)
    wait_for(f"{name} back on the bus after its owner ended",
             lambda: (owner_pid(bus, name) or (unique,))[0] != unique and up(), deadline,
             Running())


def tray_host_registered(bus):
    """Whether the session's watcher has a tray host registered; False while it is not there."""
    return bool(session_call(lambda: bus.get_object(
        "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher").Get(
        "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered",
        dbus_interface="org.freedesktop.DBus.Properties"), False))


def no_helpers_yet():
    """The questions asked of a bus on which no helper has come up yet."""
    daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                              stdout=subprocess.PIPE, text=True)
    try:
        bus = dbus.bus.BusConnection(daemon.stdout.readline().strip())
        items, calls = list(tray_items(bus)), notify_calls(bus)
        bus.close()
    finally:
        daemon.terminate()
        daemon.wait(timeout=10)
    if items or calls:
        raise Failure(f"a bus without helpers answered items {items} and calls {calls}")


def run(app_path):
    no_helpers_yet()
    subprocess.run(["secret-tool", "store", "--label", "kept", "service", "desktop-session",
                    "user", "api-key"], input="before", text=True, check=True, timeout=20)
    bus = dbus.SessionBus()
    deadline = time.monotonic() + DEADLINE_S
    crash(bus, "org.kde.StatusNotifierWatcher", deadline, lambda: tray_host_registered(bus))
    crash(bus, "org.freedesktop.Notifications", deadline)
    crash(bus, "org.freedesktop.secrets", deadline)

    write_settings('{"welcomed": true}')
    home = tempfile.mkdtemp(prefix="tallymere-desktop-session-")
    bin_dir = os.path.join(home, "bin")
    os.makedirs(bin_dir)
    app, log = start(app_path, dict(os.environ, HOME=home, TZ="UTC", PATH=bin_dir))
    try:
        wait_for("the tray icon with the new tray host", lambda: main_tray_item(bus), deadline,
                 app)
    finally:
        stop(app, log)
        shutil.rmtree(home, ignore_errors=True)
    bus.get_object("org.freedesktop.Notifications", "/org/freedesktop/Notifications").Notify(
        "desktop-session", dbus.UInt32(0), "", "after", "", dbus.Array([], signature="s"),
        dbus.Dictionary({}, signature="sv"), dbus.Int32(-1),
        dbus_interface="org.freedesktop.Notifications")
    ours = [str(args[3]) for args in notify_calls(bus) if str(args[0]) == "desktop-session"]
    if ours != ["after"]:
        raise Failure(f"the new notification daemon recorded {ours}")
    if secret_lookup("desktop-session") != "before":
        raise Failure("the new keyring did not answer the secret stored before, unlocked")


def main():
    try:
        run(sys.argv[1])
    except Failure as e:
        print(f"FAIL: {e}", file=sys.stderr)
        return 1
    print("desktop_session: the tray host, the notification daemon and the keyring came back")
    return 0


if __name__ == "__main__":
    sys.exit(main())
