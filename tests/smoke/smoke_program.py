"""Smoke test of the real program under a private desktop session (scripts/with-desktop).

    smoke_program.py TEST_APP PROBE_SCRIPT OUT_DIR
    smoke_program.py --wayland PROGRAM OUT_DIR

Starts tallymere_test_app with its own home and data folders and the stand-in Claude Code tool
(tests/fixtures/bin/claude), runs PROBE_SCRIPT in the panel page and a third window, and
checks: the page gets a `snapshot` and a command answer, a refused `set_tray_items` list, the
policy blocking an inline script, no bridge in the third window, the tray icon the page asks
for with the ring of the tool's reading (colour and time mark), the ring following a changed
reading, Activate on the icon opening the panel, and a painted frame, after which
scripts/screenshot takes a picture. Every wait has a deadline.
"""

import json
import os
import datetime
import shutil
import socket
import subprocess
import sys
import tempfile
import time

import dbus

from smoke_support import (Failure, ROOT, activate, claude_home, claude_only_path, fresh_report,
                           main_tray_item, message, start, stop, tell_failure, tray_items,
                           wait_for, web_processes, write_settings, write_usage)

DEADLINE_S = 60.0


def pixel_argb(pixmap, x, y):
    """The (a, r, g, b) of one pixel of an IconPixmap entry (width, height, ARGB32 bytes)."""
    width, _height, data = pixmap
    i = (y * int(width) + x) * 4
    return tuple(int(b) for b in data[i:i + 4])


def stand_in_browser(folder):
    """Makes a stand-in browser the desktop's default for web addresses: it writes the
    environment it got to FOLDER/browser.env (NUL-separated). Returns that file's path."""
    out = os.path.join(folder, "browser.env")
    script = os.path.join(folder, "browser")
    with open(script, "w", encoding="utf-8") as f:
        f.write(f"#!/bin/sh\nenv -0 > '{out}.part' && mv '{out}.part' '{out}'\n")
    os.chmod(script, 0o755)
    apps = os.path.join(os.environ["XDG_DATA_HOME"], "applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, "stand-in-browser.desktop"), "w", encoding="utf-8") as f:
        f.write(f"[Desktop Entry]\nType=Application\nName=Browser\nExec={script} %u\n"
                "MimeType=x-scheme-handler/https;\n")
    with open(os.path.join(os.environ["XDG_CONFIG_HOME"], "mimeapps.list"), "w",
              encoding="utf-8") as f:
        f.write("[Default Applications]\nx-scheme-handler/https=stand-in-browser.desktop\n")
    return out


def main_wayland(app_path, out_dir):
    """The program started in a Wayland session (WAYLAND_DISPLAY set; GDK_BACKEND not set, or
    set by the user to "wayland,x11") keeps to X11: its tray icon registers, and its panel's web
    process is told to keep to X11 too. The browser it opens for the panel's website link gets
    the user's own GDK_BACKEND, or none. The Wayland socket accepts connections and never
    answers, so a program that tried Wayland would hang there instead."""
    for users in (None, "wayland,x11"):
        try:
            wayland_run(app_path, out_dir, users)
        except Failure as e:
            print(f"FAIL (GDK_BACKEND {users or 'unset'}): {e}", file=sys.stderr)
            return 1
    print("smoke.wayland: the program kept to X11, its tray icon registered and the browser it "
          "opened got the user's GDK_BACKEND")
    return 0


def wayland_run(app_path, out_dir, users):
    """One start of main_wayland's with the user's GDK_BACKEND `users` (None: unset)."""
    os.makedirs(out_dir, exist_ok=True)
    runtime = os.environ["XDG_RUNTIME_DIR"]
    name = f"wayland-tallymere-{os.getpid()}"
    path = os.path.join(runtime, name)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(8)
    server.setblocking(False)
    held = []
    write_settings("{}\n")
    home = tempfile.mkdtemp(prefix="tallymere-smoke-home-")
    browser_env = stand_in_browser(home)
    env = dict(os.environ)
    env.pop("GDK_BACKEND", None)
    if users is not None:
        env["GDK_BACKEND"] = users
    env.update(WAYLAND_DISPLAY=name, XDG_SESSION_TYPE="wayland", HOME=home,
               PATH=claude_only_path(home, env["PATH"]),
               TALLYMERE_TEST_SCRIPT=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                  "open_link_probe.js"))
    app, log = start(app_path, env, os.path.join(out_dir, f"program-wayland-{users or 'unset'}.log"))
    bus = dbus.SessionBus()

    def main_icon_registered():
        try:
            conn, _ = server.accept()
            held.append(conn)
        except BlockingIOError:
            pass
        return main_tray_item(bus) is not None

    def web_process_started():
        main_icon_registered()
        return web_processes(app.pid) or None

    def browser_started():
        main_icon_registered()
        try:
            with open(browser_env, "rb") as f:
                return [v for v in f.read().split(b"\0") if v]
        except FileNotFoundError:
            return None

    try:
        deadline = time.monotonic() + DEADLINE_S
        wait_for("the tray icon of a program started under Wayland", main_icon_registered,
                 deadline, app)
        # The panel's web process starts with the program's environment and chooses its own
        # display: it keeps to X11 too, once it is there.
        for pid in wait_for("the panel's web process", web_process_started, deadline, app):
            with open(f"/proc/{pid}/environ", "rb") as f:
                if b"GDK_BACKEND=x11" not in f.read().split(b"\0"):
                    raise Failure("the panel's web process may choose Wayland")
        got = [v for v in wait_for("the browser opened for the website link", browser_started,
                                   deadline, app) if v.startswith(b"GDK_BACKEND=")]
        want = [] if users is None else [b"GDK_BACKEND=" + users.encode()]
        if got != want:
            raise Failure(f"the browser got {got or 'no GDK_BACKEND'}, not the user's {want}")
        if held:
            raise Failure(f"the program opened {len(held)} Wayland connection(s)")
    finally:
        stop(app, log)
        for conn in held:
            conn.close()
        server.close()
        os.remove(path)
        shutil.rmtree(home, ignore_errors=True)


def main():
    if sys.argv[1] == "--wayland":
        return main_wayland(*sys.argv[2:4])
    app_path, probe_path, out_dir = sys.argv[1:4]
    os.makedirs(out_dir, exist_ok=True)
    report_path = os.path.join(out_dir, "report.jsonl")
    shot_path = os.path.join(out_dir, "panel.png")
    if os.path.exists(shot_path):
        os.remove(shot_path)
    report = fresh_report(report_path)

    # Not the first run: a settings file exists, so the panel stays hidden at start.
    write_settings(json.dumps({"welcomed": True}) + "\n")

    # The stand-in tool answers from its folder in our own home: signed in, with the usage
    # lines the test writes.
    home, tool_dir = claude_home("tallymere-smoke-home-", first_reading())

    env = dict(os.environ)
    env.update(TALLYMERE_TEST_SCRIPT=probe_path, TALLYMERE_TEST_REPORT=report_path,
               TALLYMERE_TEST_THIRD_WINDOW="1", HOME=home, TZ="UTC",
               PATH=claude_only_path(home, env["PATH"]))
    deadline = time.monotonic() + DEADLINE_S
    app, log = start(app_path, env, os.path.join(out_dir, "program.log"))
    try:
        run(app, report, deadline, shot_path, report_path, tool_dir)
    except Failure as e:
        tell_failure(e, report)
        return 1
    finally:
        stop(app, log)
        shutil.rmtree(home, ignore_errors=True)
    print("smoke.program: all checks passed; screenshot at " + shot_path)
    return 0


def first_reading():
    """20 % used of the 5-hour window, which renews in two and a half hours (half its time)."""
    at = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(hours=2.5)
    at = (at + datetime.timedelta(seconds=30)).replace(second=0, microsecond=0)
    hour = at.hour % 12 or 12
    clock = f"{hour}:{at.minute:02d}{'am' if at.hour < 12 else 'pm'}"
    return f"Current session: 20% used \u00b7 resets {clock} (UTC)\\n"


def run(app, report, deadline, shot_path, report_path, tool_dir):
    def seen(pred):
        def check():
            report.refresh()
            i = report.find(pred)
            return report.lines[i] if i is not None else None
        return check

    # The page: an event-carrying `snapshot`, a command answered, a malformed list refused.
    snap = wait_for("a snapshot in the panel page",
                    seen(message("popover", lambda m: m.get("event") == "snapshot")), deadline, app)
    if not snap["message"].get("keys"):
        raise Failure(f"the snapshot has no fields: {snap}")
    ready = wait_for("the answer to ready",
                     seen(message("popover", lambda m: m.get("reply") == "ready")), deadline, app)
    if ready["message"]["ok"] is not True:
        raise Failure(f"ready failed: {ready}")
    bad = wait_for("the answer to a malformed set_tray_items",
                   seen(message("popover", lambda m: m.get("reply") == "set_tray_items_bad")),
                   deadline, app)
    if bad["message"]["ok"] is not False or "level" not in str(bad["message"]["value"]):
        raise Failure(f"a level of 300 was not refused with its reason: {bad}")

    # The policy: the inline script never ran, and the page heard why.
    inline = wait_for("the inline script probe",
                      seen(message("popover", lambda m: m.get("probe") == "inline_script")),
                      deadline, app)
    if inline["message"]["ran"] is not False:
        raise Failure(f"an injected inline script ran: {inline}")
    violation = wait_for("the policy violation event",
                         seen(message("popover", lambda m: m.get("probe") == "csp_violation")),
                         deadline, app)
    if "script-src" not in str(violation["message"].get("directive")):
        raise Failure(f"unexpected violation: {violation}")

    # The third window: the page loads there, but without the bridge.
    third = wait_for("the third window's probe",
                     seen(message("third", lambda m: m.get("probe") == "bridge")), deadline, app)
    if third["message"]["handler"] != "undefined":
        raise Failure(f"the third window has the bridge: {third}")

    # The tray: both icons registered, with the pixmaps of the items sent.
    bus = dbus.SessionBus()

    def items_by_id():
        found = {}
        for item, props in tray_items(bus, all_properties=True):
            item_id = str(props.get("Id", ""))
            for icon in ("main", "model-1", "model-2", "model-3", "model-4"):
                if item_id.endswith("-" + icon):
                    found[icon] = (item, props)
        return found

    def main_icon():
        found = items_by_id()
        if "main" not in found:
            return None
        pixmaps = found["main"][1].get("IconPixmap", [])
        if not pixmaps or int(pixmaps[0][0]) != 44 or int(pixmaps[0][1]) != 44:
            return None
        return found, pixmaps[0]

    def white_tick_at_bottom(pixmap):
        """The time mark at half the window: a white tick at 6 o'clock over the ring."""
        return any(min(pixel_argb(pixmap, x, y)[1:]) >= 240 for x in (21, 22) for y in (38, 39, 40))

    def ring(what, top, tick):
        def check():
            got = main_icon()
            if got is None:
                return None
            check.last = (pixel_argb(got[1], 22, 3), white_tick_at_bottom(got[1]))
            return got[0] if check.last == (top, tick) else None
        check.last = None
        try:
            return wait_for(what, check, deadline, app)
        except Failure as e:
            raise Failure(f"{e}; ids {sorted(items_by_id())}; (12 o'clock, tick) {check.last}")

    # 80 % left at half the window's time: a green ring with the tick at 6 o'clock.
    found = ring("the tray icon of the tool's first reading", (255, 52, 199, 120), True)
    # 5 % left and no reset time: red, and no time mark.
    write_usage(tool_dir, "Current session: 95% used\\n")
    found = ring("the tray icon following the changed reading", (255, 224, 56, 56), False)
    tip = str(found["main"][1].get("ToolTip", ""))
    if "5% left, 95% used" not in tip:
        raise Failure(f"the tooltip does not tell the reading: {tip}")

    # Activation of the first icon opens the panel; then a painted frame and the screenshot.
    report.refresh()
    if report.find(lambda line: line.get("panel_visible") is True) is not None:
        raise Failure("the panel was shown before any activation")
    activate(found["main"][0])

    def shown_then_painted():
        report.refresh()
        shown = report.find(lambda line: line.get("panel_visible") is True)
        if shown is None:
            return None
        return report.find(message("popover", lambda m: m.get("painted") is True), after=shown)

    wait_for("the panel shown and painted after Activate", shown_then_painted, deadline, app)
    left = max(1.0, deadline - time.monotonic())
    shot = subprocess.run([os.path.join(ROOT, "scripts", "screenshot"), shot_path, report_path],
                          timeout=left + 5, capture_output=True, text=True)
    if shot.returncode != 0 or not os.path.getsize(shot_path):
        raise Failure(f"screenshot failed: {shot.stderr.strip()}")


if __name__ == "__main__":
    sys.exit(main())
