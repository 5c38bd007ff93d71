"""The test desktop itself (scripts/with-desktop): its helpers stay for the whole run, a helper
that cannot start ends the session at once, a helper that ends during a run without the run
having ended it fails the run, and the scripts' questions to the helpers need their answer.

    desktop_session.py TEST_APP

Each case is told apart; all run, and each failure is told.
- Questions without an answer: on a bus of its own, the tray's items and the notification
  server's calls are asked for with no helper on the bus, and the calls again with a server
  that owns the name but never answers: each ends as a failure, never as "none".
- A helper that cannot start: a session whose tray host (a stand-in on its PATH) ends at once
  with its reason ends within seconds, non-zero, with that reason, and never runs its command.
- A helper ended by someone other than the run: a session whose command kills the tray host
  (a stand-in on its PATH that says who it is and runs the real one) without telling the
  session, and waits until it is back, fails with the tray host's end and its output.
- Helpers the run ends itself: each helper of this session ends as by a crash (SIGKILL to the
  process that owns its name), told to the session first: the tray host, the notification
  daemon and the keyring. Each must come back on the bus: tallymere_test_app, started then,
  gets its tray icon registered by the new tray host, the new notification daemon records
  calls, and the new keyring answers a secret stored before, unlocked. These ends fail nothing:
  the session around this script must still end with 0.
Every wait has a deadline.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import dbus

import smoke_support
from smoke_support import (ROOT, Failure, crash_helper, helper_pid, main_tray_item,
                           notify_calls, secret_lookup, session_call, start, stop, tray_items,
                           wait_for, write_settings)

DEADLINE_S = 90.0
# A session whose helper cannot start ends within this: far beyond its few tries at the start.
CANNOT_START_S = 30.0
WITH_DESKTOP = os.path.join(ROOT, "scripts", "with-desktop")
TRAY_HOST = "gtk-sni-tray-standalone"


class Running:
    """What wait_for() watches while no program runs: nothing that can end."""

    def poll(self):
        return None


def owner(bus, name):
    """The unique name of the owner of `name`; None while nobody owns it."""
    try:
        return str(bus.get_name_owner(name))
    except dbus.DBusException:
        return None


def crash(bus, name, deadline, up=lambda: True):
    """Ends the helper that owns `name` as a crash would, told to the session, and waits until
    another connection owns the name and up() holds."""
    before = wait_for(f"an owner of {name}", lambda: owner(bus, name), deadline, Running())
    crash_helper(bus, name)
    wait_for(f"{name} back on the bus after its owner ended",
             lambda: owner(bus, name) not in (None, before) and up(), deadline, Running())


def tray_host_registered(bus):
    """Whether the session's watcher has a tray host registered."""
    return bool(session_call("the tray's watcher", lambda timeout: bus.get_object(
        "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", introspect=False).Get(
        "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered",
        dbus_interface="org.freedesktop.DBus.Properties", timeout=timeout)))


def questions_without_an_answer():
    """Asks a bus of its own with no helper on it, then with a notification server that never
    answers; each question must end as a failure."""
    daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                              stdout=subprocess.PIPE, text=True)
    within = smoke_support.ANSWER_WITHIN_S
    smoke_support.ANSWER_WITHIN_S = 1.0
    try:
        address = daemon.stdout.readline().strip()
        bus = dbus.bus.BusConnection(address)
        silent = dbus.bus.BusConnection(address)
        cases = [("the tray's items, no watcher on the bus", lambda: list(tray_items(bus))),
                 ("the notices sent, no server on the bus", lambda: notify_calls(bus)),
                 ("the notices sent, a server that never answers", lambda: (
                     silent.request_name("org.freedesktop.Notifications"), notify_calls(bus))[1])]
        wrong = []
        for what, ask in cases:
            try:
                wrong.append(f"{what}: answered {ask()}")
            except Failure:
                pass
        silent.close()
        bus.close()
    finally:
        smoke_support.ANSWER_WITHIN_S = within
        daemon.terminate()
        daemon.wait(timeout=10)
    if wrong:
        raise Failure("; ".join(wrong))


def tray_host_stand_in(folder, script):
    """A folder in `folder` with a stand-in for the tray host's program that runs `script`
    (sh)."""
    bin_dir = os.path.join(folder, "bin")
    os.makedirs(bin_dir)
    path = os.path.join(bin_dir, TRAY_HOST)
    with open(path, "w", encoding="utf-8") as f:
        f.write("#!/bin/sh\n" + script)
    os.chmod(path, 0o755)
    return bin_dir


def session(bin_dir, *command, limit):
    """A session of its own with `bin_dir` first on its PATH, running `command`: its status,
    stdout and stderr. A Failure when it has not ended within `limit` s (it is then killed,
    helpers and all)."""
    env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"])
    with subprocess.Popen([WITH_DESKTOP, *command], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, start_new_session=True) as run:
        try:
            out, err = run.communicate(timeout=limit)
        except subprocess.TimeoutExpired:
            os.killpg(run.pid, signal.SIGKILL)
            out, err = run.communicate()
            raise Failure(f"the session had not ended after {limit:g} s; it said: "
                          f"{err[-2000:]!r}") from None
    return run.returncode, out, err


def helper_cannot_start(folder):
    """A tray host that ends at once with its reason: the session ends soon, says so with the
    reason, and never runs its command."""
    bin_dir = tray_host_stand_in(folder, "echo 'no status area on this display' >&2\nexit 3\n")
    status, out, err = session(bin_dir, "sh", "-c", "echo the command ran",
                               limit=CANNOT_START_S)
    if (status == 0 or "the command ran" in out or "the tray host cannot start" not in err
            or "no status area on this display" not in err):
        raise Failure(f"status {status}, printed {out!r}, said {err!r}")


def helper_ended_by_another(folder):
    """A tray host killed by a command that did not tell the session fails the session, with
    the tray host's end and output."""
    real = shutil.which(TRAY_HOST)
    bin_dir = tray_host_stand_in(folder, f"echo \"tray host $$ of the stand-in\"\nexec {real} \"$@\"\n")
    status, out, err = session(bin_dir, "/usr/bin/python3", os.path.abspath(__file__),
                               "--kill-tray-host", limit=DEADLINE_S)
    if (status == 0 or "the tray host ended during the run, by signal 9" not in err
            or f"tray host {out.strip()} of the stand-in" not in err):
        raise Failure(f"status {status}, printed {out!r}, said {err!r}")


def kill_tray_host():
    """Inside a session: kills the tray host unannounced, waits until it is back, and prints
    the pid it killed."""
    bus = dbus.SessionBus()
    deadline = time.monotonic() + DEADLINE_S
    before = wait_for("the tray's watcher", lambda: owner(bus, "org.kde.StatusNotifierWatcher"),
                      deadline, Running())
    pid = helper_pid(bus, "org.kde.StatusNotifierWatcher")
    os.kill(pid, signal.SIGKILL)
    wait_for("the tray host back after its owner ended",
             lambda: owner(bus, "org.kde.StatusNotifierWatcher") not in (None, before)
             and tray_host_registered(bus), deadline, Running())
    print(pid)


def helpers_ended_by_the_run(app_path):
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
    if sys.argv[1] == "--kill-tray-host":
        kill_tray_host()
        return 0
    app_path = sys.argv[1]
    failed = 0
    for name, case in (("questions without an answer", lambda _: questions_without_an_answer()),
                       ("a helper that cannot start", helper_cannot_start),
                       ("a helper ended by another", helper_ended_by_another),
                       ("helpers the run ends itself", lambda _: helpers_ended_by_the_run(app_path))):
        folder = tempfile.mkdtemp(prefix="tallymere-desktop-session-")
        try:
            case(folder)
            print(f"desktop_session: {name}: ok")
        except Failure as e:
            print(f"FAIL: {name}: {e}", file=sys.stderr)
            failed += 1
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
