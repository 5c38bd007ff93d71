"""Two windows of one Codex limit in the real program, under a private desktop session
(scripts/with-desktop):

    codex_windows.py TEST_APP PROBE_SCRIPT OUT_DIR

The stand-in Codex tool (tests/fixtures/bin/codex, the only tool on PATH) answers a limit with
one window that gives no length (at 3 % left) and one of 300 minutes at 4 % left; the alert
thresholds are 90 % and 95 % used. Over several refresh passes the panel shows no cell of unknown length, and
the session's notification server (the dbusmock template, which records every call) receives
exactly one limit alert, for the 5-hour window. Every wait has a deadline.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import dbus

from smoke_support import (ROOT, Failure, activate, fresh_report, main_tray_item, notify_calls,
                           start, stop, tell_failure, wait_for, write_settings)

DEADLINE_S = 90.0
PASSES = 5
TITLE = "ChatGPT: 5-hour limit"
OTHER_SOURCES = ["manus", "antigravity", "claude", "grok", "openrouter", "deepseek", "kimi",
                 "minimax", "openai", "anthropic", "copilot", "kiro", "jetbrains"]
BODY = "4% left."


def write_limits(state, no_length_used, five_hour_used):
    """The stand-in's answer: one limit with a window of no length and a 5-hour window."""
    now = int(time.time())
    limits = {"rateLimits": {"limitId": "codex", "limitName": None,
                             "primary": {"usedPercent": no_length_used,
                                         "resetsAt": now + 3 * 86400},
                             "secondary": {"usedPercent": five_hour_used,
                                           "windowDurationMins": 300, "resetsAt": now + 3600},
                             "credits": None, "planType": "plus"},
              "rateLimitsByLimitId": None}
    path = os.path.join(state, "limits")
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(json.dumps(limits))
    os.replace(path + ".tmp", path)


def notifications():
    """The Notify calls the session's mock notification server has recorded."""
    return [{"summary": str(args[3]), "body": str(args[4])}
            for args in notify_calls(dbus.SessionBus())]


def main():
    app_path, probe_path, out_dir = sys.argv[1:4]
    os.makedirs(out_dir, exist_ok=True)
    report = fresh_report(os.path.join(out_dir, "codex-windows-report.jsonl"))
    # Every other source hidden: a stand-in another test runs on this machine (a language
    # server, say) must not add cells or alerts of its own.
    hidden = {name: "hide" for name in OTHER_SOURCES}
    write_settings(json.dumps({"welcomed": True, "alerts": [90, 95], "providers": hidden}))
    home = tempfile.mkdtemp(prefix="tallymere-codex-windows-")
    state = os.path.join(home, ".codex")
    bin_dir = os.path.join(home, "bin")
    os.makedirs(state)
    os.makedirs(bin_dir)
    os.symlink(os.path.join(ROOT, "tests", "fixtures", "bin", "codex"),
               os.path.join(bin_dir, "codex"))
    with open(os.path.join(state, "signin"), "w", encoding="utf-8") as f:
        f.write("in")
    write_limits(state, 50, 80)

    env = dict(os.environ)
    env.update(TALLYMERE_TEST_SCRIPT=probe_path, TALLYMERE_TEST_REPORT=report.path, HOME=home,
               TZ="UTC", PATH=bin_dir)
    app, log = start(app_path, env, os.path.join(out_dir, "program-codex-windows.log"))
    try:
        run(app, report, state, time.monotonic() + DEADLINE_S, out_dir)
    except Failure as e:
        tell_failure(e, report)
        print(f"notifications: {notifications()}", file=sys.stderr)
        return 1
    finally:
        stop(app, log)
        shutil.rmtree(home, ignore_errors=True)
    print(f"codex_windows: {PASSES} more snapshots, no cell of unknown length, one alert")
    return 0


def run(app, report, state, deadline, out_dir):
    def drawn(windows):
        """The probe's reports since the stand-in's windows at these used shares reached the
        page."""
        report.refresh()
        return [line["message"]["drawn"] for line in report.lines
                if isinstance(line.get("message"), dict) and "drawn" in line["message"]
                and line["message"]["drawn"]["windows"] == windows]

    def panel_shown():
        report.refresh()
        return any(line.get("panel_visible") is True for line in report.lines)

    bus = dbus.SessionBus()
    item = wait_for("the tray icon", lambda: main_tray_item(bus), deadline, app)
    activate(item)
    wait_for("the panel on screen", panel_shown, deadline, app)
    wait_for("the 5-hour cell at 20 % left on the page",
             lambda: [d for d in drawn([50, 80]) if d["cells"]] or None, deadline, app)
    if notifications():
        raise Failure(f"a notice came before the windows fell: {notifications()}")

    # Both windows fall below the thresholds; only the one with a length has a cell to alert.
    write_limits(state, 97, 96)
    first = wait_for("a snapshot with both windows fallen", lambda: drawn([97, 96]) or None,
                     deadline, app)[0]["snapshots"]
    wait_for("the alert on the notification server", lambda: notifications() or None,
             deadline, app)
    wait_for(f"{PASSES} more snapshots on the page",
             lambda: any(d["snapshots"] >= first + PASSES for d in drawn([97, 96])),
             deadline, app)
    subprocess.run(["import", "-window", "root", os.path.join(out_dir, "codex-windows.png")],
                   check=False, timeout=30)

    for d in drawn([50, 80]) + drawn([97, 96]):
        odd = [c for c in d["cells"] if "?" in c["label"] + c["title"] + c["figure"]]
        if odd:
            raise Failure(f"cells of unknown length on the page: {odd}")
    codex = [(c["title"], c["figure"]) for c in drawn([97, 96])[-1]["cells"] if c["card"] == "x"]
    if codex != [("5-hour limit", "4% left")]:
        raise Failure(f"the Codex card should show the 5-hour cell at 4 % left alone: {codex}")
    notes = notifications()
    if [(n["summary"], n["body"]) for n in notes] != [(TITLE, BODY)]:
        raise Failure(f"expected exactly one alert ({TITLE!r}, {BODY!r}), got {notes}")


if __name__ == "__main__":
    sys.exit(main())
